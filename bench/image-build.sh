#!/usr/bin/env bash
# Times building a ~31 MiB cartridge image from eight ROM files (seven of 4 MiB, one of 3 MiB)
# beside cat of the same files, and measures the build's peak memory on its own.
#   bench/image-build.sh [build directory]   (default: build/release, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/bench/tarvos_bench_image" ]; then
  # The benchmarks come with the tests (BUILD_TESTING); run.sh and test.sh build this tree without.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" -j2 --target tarvos_bench_image
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARVOS_BENCH_DIR="$work"

echo "== image build and in-process copy"
"$build/bench/tarvos_bench_image" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

echo "== peak memory of the build alone"
/usr/bin/time -f "maximum resident set size: %M KiB" \
  "$build/bench/tarvos_bench_image" --benchmark_filter=BM_BuildCartridgeImage \
  --benchmark_min_time=1 2>&1 >/dev/null | grep "maximum resident"

files=("$work"/image-rom-*.smc)
echo "== cat of the same ${#files[@]} files, 5 runs"
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  cat "${files[@]}" >"$work/cat.bin"
  middle=$(date +%s%N)
  sync "$work/cat.bin"
  end=$(date +%s%N)
  echo "cat: $(( (middle - start) / 1000000 )) ms, with sync of the result: $(( (end - start) / 1000000 )) ms"
done
