#!/usr/bin/env bash
# Times the whole tarvos-cli build of an image of almost 32 MiB (eight ROMs of 4 MiB less two
# banks) against copying the same files into one file and syncing it, in one run, and the same
# build from the ROMs zipped against unzip -p of them into one file and its sync. Each side runs
# several times in turn; the medians and their ratio are printed. The builds are the ordinary
# ones: the list remembered in tarvos.ini and tarvos.dat saved, in a working directory that
# already knows the games (one build first), as a user's rebuild would be.
#   bench/build-vs-copy.sh [build directory] [runs]   (default: build/release, built if missing; 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-7}
if [ ! -x "$build/cli/tarvos-cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target tarvos-cli
fi
cli=$(cd "$(dirname "$build/cli/tarvos-cli")" && pwd)/tarvos-cli
for tool in zip unzip; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# On the disk the builds go to, not in a memory file system where a sync costs nothing.
mkdir -p build
work=$(mktemp -d "$PWD/build/bench-build-vs-copy.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/roms" "$work/plain" "$work/zipped"

# ROM-like data: half random, half a run, so that it packs about as well as real games do.
for i in 0 1 2 3 4 5 6 7; do
  { head -c $((2 * 1024 * 1024 - 32768)) /dev/urandom
    head -c $((2 * 1024 * 1024 - 32768)) /dev/zero | tr '\0' "$i"; } >"$work/roms/game$i.sfc"
done
roms=("$work"/roms/game*.sfc)
(cd "$work/roms" && zip -q -6 "$work/games.zip" game*.sfc)

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Prints the median time in milliseconds of running "$@" $runs times in turn with a second command.
compare() {
  local name=$1 copy=$2 build=$3
  local copies=() builds=()
  for _ in $(seq "$runs"); do
    local t0 t1 t2
    t0=$(milliseconds); eval "$copy"; t1=$(milliseconds); eval "$build"; t2=$(milliseconds)
    copies+=($((t1 - t0))); builds+=($((t2 - t1)))
  done
  local c b
  c=$(printf '%s\n' "${copies[@]}" | median)
  b=$(printf '%s\n' "${builds[@]}" | median)
  echo "$name: copy ${c} ms, build ${b} ms, ratio $(awk -v b="$b" -v c="$c" 'BEGIN { printf "%.2f", b / (c > 0 ? c : 1) }')"
  echo "  copy runs:  ${copies[*]}"
  echo "  build runs: ${builds[*]}"
}

# One build first, so that tarvos.dat knows the games and tarvos.ini holds the list.
(cd "$work/plain" && "$cli" build "${roms[@]}" >/dev/null)
(cd "$work/zipped" && "$cli" build "$work/games.zip" >/dev/null)

echo "Image of $(stat -c %s "$work/plain/Tarvos.GBA") bytes from ${#roms[@]} ROMs ($(du -cb "${roms[@]}" | tail -n 1 | cut -f1) bytes); games.zip $(stat -c %s "$work/games.zip") bytes"
compare "plain files" \
  'cat "${roms[@]}" >"$work/copy.bin" && sync "$work/copy.bin"' \
  '(cd "$work/plain" && "$cli" build "${roms[@]}" >/dev/null 2>&1)'
compare "zipped files" \
  'unzip -p "$work/games.zip" >"$work/copy.bin" && sync "$work/copy.bin"' \
  '(cd "$work/zipped" && "$cli" build "$work/games.zip" >/dev/null 2>&1)'
