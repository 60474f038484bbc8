#!/usr/bin/env bash
# Builds the Windows programs (Release, cross-built with mingw-w64) into build/windows and makes
# build/windows/tarvos-<version>-windows-x64.zip with Tarvos.exe, tarvos-cli.exe, a README for
# Windows users and the licences, and beside it the installer
# build/windows/tarvos-<version>-windows-x64-setup.exe with the same files (windows-installer.sh).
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
# The installer's files are those of the zip, installed by the same rules.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
rm -rf build/windows/installer-stage
cmake --install build/windows --strip --prefix build/windows/installer-stage >/dev/null
./scripts/windows-installer.sh build/windows/installer-stage "$version" \
  "build/windows/tarvos-$version-windows-x64-setup.exe"
ls build/windows/tarvos-"$version"-windows-x64.zip build/windows/tarvos-"$version"-windows-x64-setup.exe
