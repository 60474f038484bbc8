#!/usr/bin/env bash
# The real program tarvos before its window opens: --version, an unknown option, a start without
# a display (one line naming tarvos-cli and exit status 1, not an abort), a start from the
# menu, which makes ~/Tarvos, and a start with ROM files, which the window adds after the
# remembered list.
# Usage: program_start_test.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program with the given environment changes; sets status, out and err.
run() {
  env "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

run "$program" --version
[ "$status" -eq 0 ] && [ "$out" = "tarvos $version" ] || fail "--version: status $status, output '$out'"

# An unknown option is a usage error, with a display or without one; Qt's own options are not.
run QT_QPA_PLATFORM=offscreen "$program" --bogus
[ "$status" -eq 2 ] && [[ $err == *"unknown option '--bogus'"* ]] || fail "--bogus: status $status, '$err'"
run -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" game.sfc -x
[ "$status" -eq 2 ] && [[ $err == *"unknown option '-x'"* ]] || fail "-x without a display: status $status, '$err'"
run QT_QPA_PLATFORM=offscreen TARVOS_SCREENSHOT="$scratch/style.png" "$program" -style fusion --reverse
[ "$status" -eq 0 ] && [ -s "$scratch/style.png" ] || fail "Qt's -style and --reverse: status $status, $err"

# No display at all, and a display that names no running server.
for display in "" ":4093"; do
  if [ -z "$display" ]; then
    run -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
  else
    run -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$program"
  fi
  lines=$(printf '%s\n' "$err" | grep -c '')
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [[ $err != *"tarvos-cli"* ]] || [ -n "$out" ]; then
    fail "no display '$display': status $status, stderr: $err"
  fi
done

# Qt's own option names the platform: the window runs with no display in the environment.
run -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TARVOS_SCREENSHOT="$scratch/platform.png" \
  "$program" -platform offscreen
[ "$status" -eq 0 ] && [ -s "$scratch/platform.png" ] || fail "-platform offscreen: status $status, $err"

# A screenshot that cannot be written ends the run with a failure.
run QT_QPA_PLATFORM=offscreen TARVOS_SCREENSHOT="$scratch/missing/shot.png" "$program"
[ "$status" -eq 1 ] && [[ $err == *"$scratch/missing/shot.png"* ]] || fail "unwritable screenshot: status $status, $err"

# From the menu: ~/Tarvos is made. The screenshot variable ends the window once it runs.
home="$scratch/home"
mkdir "$home"
run HOME="$home" QT_QPA_PLATFORM=offscreen TARVOS_SCREENSHOT="$scratch/shot.png" "$program" --from-menu
[ "$status" -eq 0 ] && [ -d "$home/Tarvos" ] && [ -s "$scratch/shot.png" ] ||
  fail "--from-menu: status $status, folder made: $([ -d "$home/Tarvos" ] && echo yes || echo no), $err"

# ROM files on the command line come after the remembered list: the window with a remembered
# game and two files started with it looks exactly as the window that remembers all three.
# A relative name is taken from the current directory.
games="$scratch/games"
mkdir -p "$games/with-files" "$games/remembering"
for seed in 1 2 3; do head -c 32768 <(yes "game $seed") >"$games/rom$seed.smc"; done
mv "$games/rom2.smc" "$games/Pokémon Café.sfc"
remember() {  # remember DIRECTORY PATH...
  local directory=$1 i=0
  shift
  { printf '[config]\r\nsavelist=1\r\n[romlist]\r\ncount=%d\r\n' "$#"
    for path in "$@"; do printf '%d=%s\r\n' "$i" "$path"; i=$((i + 1)); done; } >"$directory/tarvos.ini"
}
remember "$games/with-files" "$games/rom1.smc"
remember "$games/remembering" "$games/rom1.smc" "$games/Pokémon Café.sfc" "$games/rom3.smc"
cd "$games/with-files"
run QT_QPA_PLATFORM=offscreen TARVOS_SCREENSHOT="$scratch/with-files.png" "$program" "../Pokémon Café.sfc" "$games/rom3.smc"
with_files_status=$status
cd "$games/remembering"
run QT_QPA_PLATFORM=offscreen TARVOS_SCREENSHOT="$scratch/remembering.png" "$program"
cd "$scratch"
if [ "$with_files_status" -ne 0 ] || [ "$status" -ne 0 ] || ! cmp -s "$scratch/with-files.png" "$scratch/remembering.png"; then
  fail "started with two files: status $with_files_status and $status; the windows differ"
fi

[ "$failures" -eq 0 ]
