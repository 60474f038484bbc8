#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration (the window and tarvos-cli) and
# starts the window in the current directory (where "tarvos.ini", "tarvos.dat" and the built
# image live).
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target tarvos tarvos-cli
program=$(pwd)/build/release/ui/tarvos
cd "$here"
exec "$program" "$@"
