#!/usr/bin/env bash
# The test command, in stages; CI runs it whole (.ci/run).
# Usage: scripts/test.sh [STAGE]   (default: all)
#   quick    the sources' layout (scripts/check-format.sh), then the Linux Debug build with
#            AddressSanitizer and UndefinedBehaviorSanitizer and every suite on it, each benchmark
#            run once among them
#   linux    quick, then the Release build and its Debian package (scripts/check-package.sh)
#   fuzz     the fuzz targets (clang, libFuzzer): each over its corpus for a fixed number of
#            inputs, then fuzz/run.sh for one second each, printing their executions a second
#   windows  the Windows cross-build and every test under Wine (scripts/test-windows.sh)
#   web      the web page and the portable suites under Node and headless Chromium
#            (scripts/test-web.sh)
#   all      linux, fuzz, windows and web
# Installs what the stage needs first; prints the seconds each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/compiler-cache.sh
jobs=$(nproc)
stage=${1:-all}

stages_run=()
# timed NAME COMMAND...: runs the command and notes its seconds for the summary.
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local seconds=$((SECONDS - start))
  stages_run+=("$name: ${seconds} s")
  echo "== $name took ${seconds} s"
}

quick() {
  ./scripts/check-format.sh
  cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVOS_SANITIZE=ON -DBUILD_TESTING=ON
  cmake --build build/debug -j "$jobs"
  ctest --test-dir build/debug --output-on-failure -j "$jobs"
}

# The Release programs as users get them (run.sh builds the same tree), installed and packaged.
release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build build/release -j "$jobs"
  ./scripts/check-package.sh build/release
}

fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVOS_FUZZ=ON -DTARVOS_BUILD_UI=OFF
  cmake --build build/fuzz -j "$jobs"
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
  # Every target fuzzed for a second, so that the script itself cannot break unseen.
  fuzz/run.sh 1
}

# The Windows and web images are compared with those the Linux Release tarvos-cli writes; a stage
# run on its own builds that program alone.
linux_cli() {
  if [ ! -f build/release/CMakeCache.txt ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build build/release -j "$jobs" --target tarvos-cli
}

windows() {
  linux_cli
  TARVOS_LINUX_CLI=$root/build/release/cli/tarvos-cli ./scripts/test-windows.sh
}

web() {
  linux_cli
  TARVOS_LINUX_CLI=$root/build/release/cli/tarvos-cli ./scripts/test-web.sh
}

case $stage in
  quick) ./scripts/install-deps.sh build run test ;;
  linux) ./scripts/install-deps.sh build run test package package-check ;;
  fuzz) ./scripts/install-deps.sh build test fuzz ;;
  windows) ./scripts/install-deps.sh build windows ;;
  web) ./scripts/install-deps.sh build web ;;
  all) ./scripts/install-deps.sh all ;;
  *)
    echo "Usage: $0 [quick|linux|windows|web|fuzz|all]" >&2
    exit 2
    ;;
esac

case $stage in
  quick) timed quick quick ;;
  linux) timed quick quick; timed "linux release" release ;;
  fuzz) timed fuzz fuzz ;;
  windows) timed windows windows ;;
  web) timed web web ;;
  all)
    timed quick quick
    timed "linux release" release
    timed fuzz fuzz
    timed windows windows
    timed web web
    ;;
esac
echo "Stages: $(IFS=';'; echo "${stages_run[*]}" | sed 's/;/; /g')"
