#!/usr/bin/env bash
# The real program tarvos before its window opens: --version, an unknown option, a start without
# a display (one line naming tarvos-cli and exit status 1, not an abort), and a start from the
# menu, which makes ~/Tarvos.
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

# The option is looked at once the toolkit runs, so it needs a platform.
run QT_QPA_PLATFORM=offscreen "$program" --bogus
[ "$status" -eq 2 ] && [[ $err == *"unknown option '--bogus'"* ]] || fail "--bogus: status $status, '$err'"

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

[ "$failures" -eq 0 ]
