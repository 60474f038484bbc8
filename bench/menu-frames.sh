#!/usr/bin/env bash
# Frames the built-in menu takes in mGBA to show its list and to answer a key (0 = the screen did
# not change, as on an empty list), for 0, 10, 1,000 and 30,000 games. Needs libmgba-dev
# (install-deps.sh test); a Release build keeps the emulator itself quick.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build "$build" --target tarvos_bench_menu_frames
"$build/bench/tarvos_bench_menu_frames"
