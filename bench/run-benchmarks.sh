#!/usr/bin/env bash
# Builds the benchmarks in a Release configuration, runs every one of them, and times plain
# tools on the same input files for comparison: cat of the ROM files to /dev/null beside the
# ROM inspection, and sort -f of the 100,000-line database file beside its load and save.
#
# Usage: bench/run-benchmarks.sh [build directory]   (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

# The benchmarks come with the tests (BUILD_TESTING); run.sh and test.sh build this tree without.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
targets=$(sed -n 's/^tarvos_add_benchmark(\([a-z_]*\).*/\1/p' bench/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets >/dev/null

TARVOS_BENCH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tarvos-bench.XXXXXX")
export TARVOS_BENCH_DIR
trap 'rm -rf "$TARVOS_BENCH_DIR"' EXIT

for target in $targets; do
  echo "== $target"
  "$build/bench/$target"
  echo
done

now() { date +%s%N; }

# Runs a command "runs" times after one warm-up run; prints the mean time in nanoseconds.
mean_ns() {
  local runs=$1; shift
  "$@" >/dev/null
  local start end
  start=$(now)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  end=$(now)
  echo $(((end - start) / runs))
}

# The time of one read is the difference between a cat that reads the file 21 times and one
# that reads it once, divided by 20, so that starting the process does not count.
echo "== cat of the same ROM files to /dev/null"
for rom in "$TARVOS_BENCH_DIR"/rom-*MiB.smc; do
  [ -e "$rom" ] || continue
  size=$(stat -c %s "$rom")
  copies=()
  for ((i = 0; i < 21; i++)); do copies+=("$rom"); done
  once=$(mean_ns 10 cat "$rom")
  many=$(mean_ns 10 cat "${copies[@]}")
  awk -v name="$(basename "$rom")" -v size="$size" -v once="$once" -v many="$many" 'BEGIN {
    ns = (many - once) / 20
    printf "cat %-14s %8.3f ms per read  %8.1f MiB/s  (one whole cat process: %.3f ms)\n",
           name, ns / 1e6, size / 1048576 / (ns / 1e9), once / 1e6
  }'
done
echo

database="$TARVOS_BENCH_DIR/tarvos-100k.dat"
if [ -e "$database" ]; then
  echo "== sort -f of the same database file ($(wc -l <"$database") lines)"
  ns=$(mean_ns 5 env LC_ALL=C sort -f "$database")
  awk -v ns="$ns" 'BEGIN { printf "sort -f tarvos-100k.dat  %8.1f ms\n", ns / 1e6 }'
  ns=$(mean_ns 5 cat "$database")
  awk -v ns="$ns" 'BEGIN { printf "cat tarvos-100k.dat      %8.1f ms\n", ns / 1e6 }'
fi
