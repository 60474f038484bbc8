#!/usr/bin/env bash
# Installs what building and running need and is missing, builds the Release configuration
# (the window and tarvos-cli, without the tests) and starts the window in the current directory
# (where "tarvos.ini", "tarvos.dat" and the built image live).
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
./scripts/install-deps.sh build run
# The programs and what "cmake --install build/release" puts beside them (the man pages and the
# changelog); the tests and benchmarks need packages of their own (test.sh has them).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release -j "$(nproc)" --target tarvos tarvos-cli tarvos_man_pages tarvos_changelog
program=$(pwd)/build/release/ui/tarvos
cd "$here"
exec "$program" "$@"
