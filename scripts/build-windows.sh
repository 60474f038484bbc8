#!/usr/bin/env bash
# Builds the Windows programs (Release, cross-built with mingw-w64) into build/windows and makes
# build/windows/tarvos-<version>-windows-x64.zip with Tarvos.exe, tarvos-cli.exe, a README for
# Windows users and the font's licence.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
root=$(pwd)
./scripts/install-deps.sh windows
./scripts/windows-deps.sh build/windows-deps

cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DTARVOS_WINDOWS_DEPS="$root/build/windows-deps"
cmake --build build/windows -j "$(nproc)"
(cd build/windows && cpack -G ZIP >/dev/null)
ls build/windows/tarvos-*-windows-x64.zip
