#!/usr/bin/env bash
# Fuzzes every target for SECONDS each (default 60), one after the other, with the corpus of
# each kept in build/fuzz-corpus/<target> between runs (seeded from fuzz/corpus). Findings go
# to build/fuzz-findings/. Builds the targets first with clang (build/fuzz). Ends with a table of
# each target's executions a second. The test command runs it for one second a target.
# Usage: fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVOS_FUZZ=ON -DTARVOS_BUILD_UI=OFF >/dev/null
# The names of the list in fuzz/CMakeLists.txt, one a line (digits too: lz77).
targets=$(sed -n '/^set(fuzz_targets/,/)/p' fuzz/CMakeLists.txt | sed -n 's/^  \([a-z0-9_]\+\).*/\1/p')
# A build without libarchive has no archive_reader target.
if ! grep -q '^TARVOS_ARCHIVES:[A-Z]*=ON' build/fuzz/CMakeCache.txt; then
  targets=$(grep -vx archive_reader <<<"$targets")
fi
cmake --build build/fuzz --target $(for t in $targets; do echo "${t}_fuzz"; done) -j2
mkdir -p build/fuzz-findings
failed=0
rates=()
for target in $targets; do
  corpus=build/fuzz-corpus/$target
  mkdir -p "$corpus"
  cp -rn fuzz/corpus/$target/. "$corpus"/
  echo "== $target: $seconds s"
  log=build/fuzz-findings/${target}.log
  # The fuzzer's own status says whether it found something; the summary lines are only shown.
  status=0
  build/fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz-findings/${target}- "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|ERROR|SUMMARY|Done' "$log" || true
  rates+=("$(printf '%-20s %8s' "$target" "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")")")
  if [ "$status" -ne 0 ]; then
    echo "== $target failed (exit $status); its output is in $log"
    failed=1
  fi
done
echo "== executions a second over $seconds s"
printf '%s\n' "${rates[@]}"
exit $failed
