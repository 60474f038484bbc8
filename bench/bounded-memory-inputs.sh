#!/usr/bin/env bash
# Peak memory (GNU time's maximum resident set size) and wall time of three inputs that used to
# cost far more than their worth:
#   - a build of many tiny ROMs (100,000 of 64 bytes by default), remembered and not: the goal
#     for legitimate input is the largest ROM + 32 MiB;
#   - "assets background --fit" of 16-megapixel JPEGs, baseline and progressive (within 64 MiB,
#     or refused with a message for a progressive one whose coefficients would not fit);
#   - list, list --json, import, preview and extract of files larger than a cartridge holds (a
#     256 MiB image of 4,194,304 empty records and a 16 GiB sparse file): refused at once by
#     their size, within 64 MiB.
# The build's image is compared byte for byte with one built by BASELINE (another tarvos-cli,
# when given), so that a saving never changes the output.
# Not a test: a measure, run by hand.
#   bench/bounded-memory-inputs.sh [build directory]   (default: build/release, built if missing)
#   GAMES=20000 sets the number of ROMs; ONLY="build fit image" picks parts;
#   BASELINE=/path/to/tarvos-cli compares the build's image and peak with another program.
# Needs GNU time (/usr/bin/time), python3 and a file system with sparse files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/cli/tarvos-cli" ] || [ ! -x "$build/bench/tarvos_picture_bombs" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" -j2 --target tarvos-cli tarvos_picture_bombs
fi
cli=$(cd "$build/cli" && pwd)/tarvos-cli
bombs=$(cd "$build/bench" && pwd)/tarvos_picture_bombs
games=${GAMES:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# measure NAME LIMIT_KIB DIR COMMAND...: runs the command in DIR and prints its exit status,
# peak and wall time; a peak over LIMIT_KIB (when not empty) fails the run.
measure() {
  local name=$1 limit=$2 dir=$3
  shift 3
  local status=0
  (cd "$dir" && /usr/bin/time -f '%M %e' -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt") || status=$?
  local kib wall verdict=ok
  # The last line: GNU time puts "Command exited with non-zero status N" before it.
  read -r kib wall < <(tail -n 1 "$work/time.txt")
  if [ -n "$limit" ] && [ "$kib" -gt "$limit" ]; then verdict="OVER $((limit / 1024)) MiB"; failed=1; fi
  if [ "$status" -gt 1 ]; then verdict="crashed (exit $status)"; failed=1; fi
  printf '%-44s exit %d  peak %7d KiB (%6.1f MiB)  wall %6s s  %s\n' "$name" "$status" "$kib" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$wall" "$verdict"
  if [ "$status" -ne 0 ]; then grep -v 'note: the image starts' "$work/err.txt" | head -n 2 | cut -c1-200 | sed 's/^/    /'; fi
}
part() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }

if part build; then
  echo "== build of $games ROMs of 64 bytes ($(uptime))"
  mkdir -p "$work/roms"
  python3 - "$work/roms" "$games" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    with open(os.path.join(folder, "game%06d.sfc" % n), "wb") as f:
        f.write(n.to_bytes(4, "little") * 16)
PY
  # The largest ROM (64 bytes) + 32 MiB.
  limit=$((32 * 1024 + 1))
  mapfile -t roms < <(cd "$work/roms" && ls | sed "s|^|$work/roms/|")
  # So many names pass the system's limit on a command line, a quarter of the stack's size.
  ulimit -s 262144
  for remember in "" --no-remember; do
    for program in "$cli" ${BASELINE:+"$BASELINE"}; do
      rm -rf "$work/build" && mkdir -p "$work/build"
      label="build${remember:+ $remember}$([ "$program" = "$cli" ] || echo ', baseline')"
      measure "$label" "$([ "$program" = "$cli" ] && echo "$limit")" "$work/build" \
        "$program" build $remember -o out.GBA "${roms[@]}"
      mv "$work/build/out.GBA" "$work/out-$([ "$program" = "$cli" ] && echo new || echo old)$remember.GBA"
    done
    if [ -n "${BASELINE:-}" ]; then
      if cmp -s "$work/out-new$remember.GBA" "$work/out-old$remember.GBA"; then
        echo "  the same image as the baseline's ($(stat -c %s "$work/out-new$remember.GBA") bytes)"
      else
        echo "  the image DIFFERS from the baseline's"
        failed=1
      fi
    fi
  done
  rm -rf "$work/roms" "$work/build" "$work"/out-*.GBA
fi

if part fit; then
  echo "== assets background --fit ($(uptime))"
  mkdir -p "$work/pictures"
  "$bombs" "$work/pictures"
  for picture in photo-16MP.jpg photo-16MP-progressive.jpg photo-12MP-progressive.jpg; do
    for fit in crop pad; do
      rm -rf "$work/fit" && mkdir -p "$work/fit"
      measure "--fit=$fit $picture" $((64 * 1024)) "$work/fit" \
        "$cli" assets background --fit=$fit "$work/pictures/$picture"
    done
  done
  rm -rf "$work/pictures" "$work/fit"
fi

if part image; then
  echo "== files larger than a cartridge holds ($(uptime))"
  # The engine and the four graphics blocks of a real build, then a count and empty records.
  head -c 65536 /dev/zero >"$work/game.sfc"
  (cd "$work" && "$cli" build --no-remember -o small.GBA game.sfc >/dev/null 2>&1)
  head -c 359212 "$work/small.GBA" >"$work/prefix.bin"
  rm -f "$work/small.GBA" "$work/game.sfc" "$work/tarvos.dat"
  # sparse FILE RECORDS LENGTH: the prefix, the count RECORDS, zeros up to LENGTH bytes.
  sparse() {
    cp "$work/prefix.bin" "$1"
    python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack("<I", int(sys.argv[1])))' "$2" >>"$1"
    truncate -s "$3" "$1"
  }
  sparse "$work/records.GBA" 4194304 $((359216 + 4194304 * 64))
  sparse "$work/huge.GBA" 4194304 $((16 << 30))
  mkdir -p "$work/reads"
  for image in records.GBA huge.GBA; do
    echo "  $image: $(stat -c %s "$work/$image") bytes"
    measure "list $image" $((64 * 1024)) "$work/reads" "$cli" list "$work/$image"
    measure "list --json $image" $((64 * 1024)) "$work/reads" "$cli" list --json "$work/$image"
    measure "import $image" $((64 * 1024)) "$work/reads" "$cli" import "$work/$image"
    measure "preview $image" $((64 * 1024)) "$work/reads" "$cli" preview "$work/$image" -o p.png
    measure "extract $image" $((64 * 1024)) "$work/reads" "$cli" extract "$work/$image" out
  done
  rm -rf "$work/reads" "$work"/*.GBA
fi
echo "load at the end: $(uptime)"
exit $failed
