#!/usr/bin/env bash
# Measures the Windows programs under Wine (run by hand after scripts/build-windows.sh):
#  - tarvos-cli.exe build of a ~32 MiB image from eight ROM files of 4 MiB less 64 KiB (the most that fits under the 32 MiB limit) against copying the same
#    files into one with `cmd /c copy /b`, both as whole Wine processes, as a ratio;
#  - start-up of Tarvos.exe with 100 remembered games, cold (no Wine server running) and warm,
#    until its window has been drawn (TARVOS_SCREENSHOT ends it then).
#   bench/windows-wine.sh [build directory]   (default: build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/windows}" && pwd)
source scripts/lib/wine-env.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=7

# Median of the numbers on stdin.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
milliseconds() { echo $(( ($2 - $1) / 1000000 )); }

cd "$work"
roms=()
for i in 1 2 3 4 5 6 7 8; do
  head -c 4128768 /dev/urandom >"rom$i.smc"
  roms+=("rom$i.smc")
done

build_times=()
copy_times=()
for run in $(seq $runs); do
  start=$(date +%s%N)
  wine "$build/cli/tarvos-cli.exe" build --output cart.gba "${roms[@]}" >/dev/null 2>&1
  end=$(date +%s%N)
  build_times+=("$(milliseconds "$start" "$end")")
  start=$(date +%s%N)
  wine cmd /c copy /b "$(IFS=+; echo "${roms[*]}")" copy.bin >/dev/null
  end=$(date +%s%N)
  copy_times+=("$(milliseconds "$start" "$end")")
done
build_ms=$(printf '%s\n' "${build_times[@]}" | median)
copy_ms=$(printf '%s\n' "${copy_times[@]}" | median)
echo "image of $(stat -c %s cart.gba) bytes: tarvos-cli.exe build ${build_ms} ms (median of $runs: ${build_times[*]})"
echo "copy /b of the same $(stat -c %s copy.bin) bytes: ${copy_ms} ms (${copy_times[*]})"
awk -v b="$build_ms" -v c="$copy_ms" 'BEGIN { printf "ratio build / copy: %.2f\n", b / c }'

program=$build/ui/Tarvos.exe
if [ ! -f "$program" ]; then
  echo "no $program: start-up not measured"
  wine_finish
  exit 0
fi
mkdir -p startup
{
  printf '[config]\r\nsavelist=1\r\n[romlist]\r\ncount=100\r\n'
  for i in $(seq 0 99); do
    head -c 65536 <(yes "game $i") >"startup/game$i.smc"
    printf '%d=%s\r\n' "$i" "$(winepath -w "$work/startup/game$i.smc")"
  done
} >startup/tarvos.ini
# Tarvos.exe ends with a failure when it cannot save the picture: a Windows path it can write.
shot=$(winepath -w "$work/shot.png")
start_window() {
  local start end
  start=$(date +%s%N)
  (cd startup && TARVOS_SCREENSHOT="$shot" wine "$program")
  end=$(date +%s%N)
  milliseconds "$start" "$end"
}
# Cold: wait until the server has ended (30 s after its last client), then start afresh.
wineserver -w
cold=$(start_window)
wineserver -p30 2>/dev/null || true
warm_times=()
for run in $(seq $runs); do warm_times+=("$(start_window)"); done
echo "Tarvos.exe with 100 remembered games: cold ${cold} ms, warm $(printf '%s\n' "${warm_times[@]}" | median) ms (${warm_times[*]})"
wine_finish
