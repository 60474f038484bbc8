#!/usr/bin/env bash
# Takes docs/win32-screenshot.png: builds Tarvos.exe (scripts/build-windows.sh), starts it under
# Wine in a Wine virtual desktop on a virtual X display, in a scratch working directory that
# remembers a few made-up games, and lets the program save a picture of its own window
# (TARVOS_SCREENSHOT, see docs/win32-window.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/build-windows.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/roms"
# Games of 64 KiB each whose contents differ, so that each has a CRC-32 of its own.
games=(Space_Race.smc Blue_Lake.smc Castle_Quest.smc Puzzle_Garden.smc Super_Kart_Cup.smc)
for game in "${games[@]}"; do
  head -c 65536 <(yes "$game") >"$work/roms/$game"
done

# Wine shows the Unix file system as drive Z:.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
roms=$(windows_path "$work/roms")
{
  printf '[config]\r\nsavelist=1\r\nromdir=%s\r\n[romlist]\r\ncount=%d\r\n' "$roms" "${#games[@]}"
  for i in "${!games[@]}"; do printf '%d=%s\\%s\r\n' "$i" "$roms" "${games[$i]}"; done
} >"$work/tarvos.ini"

# The X display driver, in a prefix of its own (the tests' prefix uses the null driver).
export WINE_DISPLAY=x11 root work
export TARVOS_SCREENSHOT_WINDOWS_PATH
TARVOS_SCREENSHOT_WINDOWS_PATH=$(windows_path "$root/docs/win32-screenshot.png")
# Tarvos.exe runs inside Wine's desktop program, whose exit status need not be its own: only a
# new, non-empty file counts.
rm -f docs/win32-screenshot.png
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  source "$root/scripts/lib/wine-env.sh"
  cd "$work"
  TARVOS_SCREENSHOT=$TARVOS_SCREENSHOT_WINDOWS_PATH wine explorer /desktop=Tarvos,800x600 "$(winepath -w "$root/build/windows/ui/Tarvos.exe")"
  wine_finish
'
if [ ! -s docs/win32-screenshot.png ]; then
  echo "Tarvos.exe wrote no picture to docs/win32-screenshot.png (git restore brings back the old one)." >&2
  exit 1
fi
echo "Wrote docs/win32-screenshot.png"
