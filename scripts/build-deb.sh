#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration without the tests in
# build/package and makes the Debian package build/package/tarvos_<version>_amd64.deb
# (install it with apt-get install ./that-file).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
./scripts/install-deps.sh build run package
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/package -j "$(nproc)"
(cd build/package && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
echo "Package: $(pwd)/build/package/tarvos_${version}_amd64.deb"
