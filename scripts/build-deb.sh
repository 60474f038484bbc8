#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and makes the Debian package
# build/release/tarvos_<version>_amd64.deb (install it with apt-get install ./that-file).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
(cd build/release && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
echo "Package: $(pwd)/build/release/tarvos_${version}_amd64.deb"
