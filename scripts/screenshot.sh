#!/usr/bin/env bash
# Takes docs/screenshot.png: builds the program, starts its window on a virtual X display in a
# scratch working directory that remembers a few made-up games, and lets the program save a
# picture of its own window (TARVOS_SCREENSHOT, see docs/screenshot.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The build tree may be test.sh's, with the tests.
./scripts/install-deps.sh build run test display

build=${TARVOS_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvos

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/roms"
# Games of 64 KiB each whose contents differ, so that each has a CRC-32 of its own.
games=(Space_Race.smc Blue_Lake.smc Castle_Quest.smc Puzzle_Garden.smc Super_Kart_Cup.smc)
for game in "${games[@]}"; do
  head -c 65536 <(yes "$game") >"$work/roms/$game"
done
{
  printf '[config]\r\nsavelist=1\r\nromdir=%s\r\n[romlist]\r\ncount=%d\r\n' "$work/roms" "${#games[@]}"
  for i in "${!games[@]}"; do printf '%d=%s\r\n' "$i" "$work/roms/${games[$i]}"; done
} >"$work/tarvos.ini"

mkdir -p docs
(cd "$work" && TARVOS_SCREENSHOT="$root/docs/screenshot.png" \
  xvfb-run -a -s "-screen 0 800x600x24" "$root/$build/ui/tarvos")
echo "Wrote docs/screenshot.png"
