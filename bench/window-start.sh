#!/usr/bin/env bash
# How long the Qt window takes to start with a tarvos.ini that remembers 500 games against one
# that remembers none, in the same working folder otherwise (the tarvos.dat that knows the games
# is there in both). The window fills its list before it shows, so the time from the start of
# the program until its window is viewable (polled every 10 ms with xwininfo) is the start with
# the list shown; the program's CPU time at that moment is read too. The two cases run in turn,
# several times; medians and their ratio are printed with the machine's load. Not a test: a
# measure, run by hand.
#   bench/window-start.sh [build directory] [runs]   (default: build/release, built if missing; 9)
#   GAMES=N remembers N games (500).
# Needs Xvfb and xwininfo (scripts/install-deps.sh display).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-9}
games=${GAMES:-500}
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh display installs it)" >&2; exit 1; }
done
if [ ! -x "$build/ui/tarvos" ] || [ ! -x "$build/cli/tarvos-cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" -j2 --target tarvos tarvos-cli
fi
app=$(cd "$build/ui" && pwd)/tarvos
cli=$(cd "$build/cli" && pwd)/tarvos-cli

mkdir -p build
work=$(mktemp -d "$PWD/build/bench-window-start.XXXXXX")
display=""
cleanup() {
  if [ -n "$display" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/roms" "$work/remembering" "$work/none"

# Small LoROM files of 32 KiB, each with a valid internal header (title, map mode, ROM size,
# checksum) and bytes of its own.
python3 - "$work/roms" "$games" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    rom = bytearray((n * 7 + i) & 0xFF for i in range(32768))
    header = 0x7FC0
    rom[header:header + 21] = ("GAME %04d" % n).ljust(21).encode()
    rom[header + 0x15] = 0x20      # LoROM
    rom[header + 0x16] = 0x00      # ROM only
    rom[header + 0x17] = 0x05      # 32 KiB
    rom[header + 0x18] = 0x00      # no SRAM
    rom[header + 0x19] = 0x01      # North America
    rom[header + 0x1C:header + 0x20] = b"\0\0\0\0"
    checksum = sum(rom) & 0xFFFF
    rom[header + 0x1C:header + 0x20] = bytes([~checksum & 0xFF, (~checksum >> 8) & 0xFF, checksum & 0xFF, checksum >> 8])
    with open(os.path.join(folder, "game%04d.sfc" % n), "wb") as f:
        f.write(rom)
PY
# One build remembers the games in tarvos.ini and teaches tarvos.dat their settings, as a user's
# folder has them; the folder that remembers none has the same tarvos.dat.
(cd "$work/remembering" && "$cli" build -o "$work/out.GBA" "$work"/roms/*.sfc >/dev/null 2>&1)
rm -f "$work/out.GBA"
cp "$work/remembering/tarvos.dat" "$work/none/"
printf '[config]\r\nsavelist=1\r\n' >"$work/none/tarvos.ini"

for number in $(seq 90 99); do
  if [ ! -e "/tmp/.X$number-lock" ]; then display=":$number"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
# -noreset: a server that resets as its last client goes refuses connections for a moment.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 600); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.05; done
xwininfo -display "$display" -root >/dev/null 2>&1 || { echo "Xvfb did not start on $display" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# start FOLDER: prints the milliseconds until the window is viewable and the program's CPU
# milliseconds then; the program is ended without closing through its rules (nothing is saved).
start() {
  local folder=$1 t0 t1 pid cpu
  t0=$(date +%s%N)
  (cd "$folder" && exec env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$app" </dev/null >/dev/null 2>"$work/app.err") &
  pid=$!
  for _ in $(seq 3000); do
    if xwininfo -display "$display" -name Tarvos 2>/dev/null | grep -q IsViewable; then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the window ended before it showed:" >&2
      cat "$work/app.err" >&2
      exit 1
    fi
    sleep 0.01
  done
  t1=$(date +%s%N)
  cpu=$(awk -v t="$ticks" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$pid/stat")
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  echo "$(( (t1 - t0) / 1000000 )) $cpu"
}

start "$work/none" >/dev/null  # a first start fills the caches
empty_wall=() empty_cpu=() full_wall=() full_cpu=()
for _ in $(seq "$runs"); do
  read -r wall cpu < <(start "$work/none"); empty_wall+=("$wall"); empty_cpu+=("$cpu")
  read -r wall cpu < <(start "$work/remembering"); full_wall+=("$wall"); full_cpu+=("$cpu")
done
ew=$(printf '%s\n' "${empty_wall[@]}" | median); ec=$(printf '%s\n' "${empty_cpu[@]}" | median)
fw=$(printf '%s\n' "${full_wall[@]}" | median); fc=$(printf '%s\n' "${full_cpu[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "none remembered: window in ${ew} ms, CPU ${ec} ms"
echo "$games remembered: window in ${fw} ms, CPU ${fc} ms"
echo "ratio: wall $(ratio "$fw" "$ew"), CPU $(ratio "$fc" "$ec") (at most 1.10)"
echo "  none wall: ${empty_wall[*]}   cpu: ${empty_cpu[*]}"
echo "  $games wall:  ${full_wall[*]}   cpu: ${full_cpu[*]}"
