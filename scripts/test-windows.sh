#!/usr/bin/env bash
# Cross-builds the Windows programs and tests with mingw-w64 into build/windows-test and runs
# every test under Wine, then tries the installer made from that build under Wine, in a Wine
# prefix of its own (tests/packaging/windows_installer_test.sh). Called by test.sh after the
# Linux suites; needs the packages install-deps.sh installs. TARVOS_LINUX_CLI may name a Linux tarvos-cli whose image the
# Windows one must equal.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
root=$(pwd)
jobs=$(nproc)

./scripts/windows-deps.sh build/windows-deps
source scripts/lib/wine-env.sh

# The Wine prefix is set up before the build: the build's own steps may run programs under Wine.
# TARVOS_LINUX_CLI (the Linux build's tarvos-cli) lets ctest compare the images both builds write.
cmake -S . -B build/windows-test -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DTARVOS_WINDOWS_DEPS="$root/build/windows-deps" \
  -DTARVOS_LINUX_CLI="${TARVOS_LINUX_CLI:-}"
cmake --build build/windows-test -j "$jobs"
status=0
./scripts/lib/ctest-under-wine.sh build/windows-test -j "$jobs" || status=$?
wine_finish
./tests/packaging/windows_installer_test.sh build/windows-test || status=1
exit $status
