#!/usr/bin/env bash
# Peak memory of reading a huge image: a 2 GiB sparse file with the built-in engine and graphics
# and 33.5 million records of zero-size games, through "list", "list --json" and "preview".
# Each must be done, or refused, within 64 MiB whatever the number of records.
#   bench/image-memory.sh [build directory]   (default: build/release, built if missing)
# Needs GNU time (/usr/bin/time, Debian package "time") and a file system with sparse files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cli="$build/cli/tarvos-cli"
if [ ! -x "$cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target tarvos-cli
fi
cli=$(realpath "$cli")
limit_kib=65536
records=33500000

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The engine and the four graphics blocks of a real build, then the count and records of zeros.
head -c 65536 /dev/zero >"$work/game.sfc"
(cd "$work" && "$cli" build --no-remember -o small.GBA game.sfc >/dev/null 2>&1)
head -c 359212 "$work/small.GBA" >"$work/huge.GBA"
rm "$work/small.GBA" "$work/game.sfc" "$work/tarvos.dat"
# The count, 32 bits little-endian.
printf "$(printf '\\%03o' $((records & 255)) $((records >> 8 & 255)) $((records >> 16 & 255)) \
  $((records >> 24 & 255)))" >>"$work/huge.GBA"
truncate -s $((359216 + records * 64)) "$work/huge.GBA"
echo "image: $(stat -c %s "$work/huge.GBA") bytes, $records records of zero-size games"

failed=0
measure() {
  local name=$1
  shift
  local status=0
  (cd "$work" && /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt") || status=$?
  local kib seconds
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  local verdict=ok
  if [ "$kib" -ge "$limit_kib" ]; then verdict="OVER $limit_kib KiB"; failed=1; fi
  if [ "$status" -gt 1 ]; then verdict="crashed (exit $status)"; failed=1; fi
  printf "%-14s exit %d  peak %7d KiB  wall %s  %s\n" "$name" "$status" "$kib" "$seconds" "$verdict"
  if [ "$status" -ne 0 ]; then grep -v '^\s' "$work/time.txt" | head -3 | sed 's/^/    /'; fi
}
measure "list" "$cli" list huge.GBA
measure "list --json" "$cli" list --json huge.GBA
measure "preview" "$cli" preview huge.GBA -o huge.png
exit $failed
