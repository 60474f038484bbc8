#!/usr/bin/env bash
# Peak memory (GNU time's maximum resident set size), wall time and processor time (user +
# system) of the commands that read large or hostile files, each of which must stay within
# 64 MiB: import of an image of 524,000 games (and of ten times that, 320 MiB, with BIG=1) into
# an empty folder, into one that holds its records and so again with --replace, extract of a
# 33 MB image and of the most games a cartridge holds (518,675 of no data, and again with
# --force into the folder it filled), with the extracts of
# many games of the ratio part, "assets background --fit" of a 4096 x 4096 PNG and of 16-megapixel JPEGs (a
# progressive one may take libjpeg's coefficient buffer plus 16 MiB), a build refused for a gzip
# bomb and one refused for a .7z whose 2 GB text comes before its ROM. Then extract of many games
# against a build of the same files (the medians of the ratios of their times, which must stay
# within 2), and extract of 600 games under a limit of 1024 open files. Then build, import and
# inspect in working folders whose tarvos.ini or tarvos.dat is of 100 MB (SETTINGS_MB sets
# it): one long line, many lines, NULs, and the most remembered games a settings file may hold. The machine's load is
# printed with each part: on a shared machine the wall times follow it, the processor times less.
# Not a test: a measure, run by hand.
#   bench/bounded-memory.sh [build directory]   (default: build/release, built if missing)
#   EXTRACT_GAMES="20000 100000" sets the extract sizes, REPEAT=3 the runs of each;
#   ONLY="import extract fit archives ratio settings files" picks parts; BIG=1 adds the 320 MB image.
# Needs GNU time, ImageMagick's convert, gzip and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
part() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }
targets=tarvos-cli
if part archives; then targets="$targets tarvos_archive_bombs"; fi
for target in $targets; do
  if [ ! -x "$build/cli/$target" ] && [ ! -x "$build/bench/$target" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$build" -j2 --target $targets
    break
  fi
done
cli=$(cd "$build/cli" && pwd)/tarvos-cli
bombs=$build/bench/tarvos_archive_bombs
limit_kib=$((64 * 1024))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The engine and the four graphics blocks of a real build: the first bytes of every image.
head -c 65536 /dev/zero >"$work/game.sfc"
(cd "$work" && "$cli" build --no-remember -o small.GBA game.sfc >/dev/null 2>&1)
head -c 359212 "$work/small.GBA" >"$work/prefix.bin"
rm -f "$work/small.GBA" "$work/game.sfc" "$work/tarvos.dat"

# image FILE COUNT DATA: the prefix, then COUNT games titled GAME n with a CRC each, every one
# with DATA bytes of data (patterned, so that the files differ).
image() {
  python3 - "$work/prefix.bin" "$1" "$2" "$3" <<'PY'
import struct, sys, zlib
prefix, out, count, data = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with open(out, "wb") as f:
    f.write(open(prefix, "rb").read())
    f.write(struct.pack("<I", count))
    chunk = []
    for n in range(count):
        body = (n.to_bytes(4, "little") * ((data + 3) // 4))[:data]
        crc = zlib.crc32(body) if data else n + 1
        title = ("GAME %d" % n).encode().ljust(32, b"\0")
        chunk.append(title + struct.pack("<8I", data, crc, 0, 0, 0, 0, 256, 0) + body)
        if len(chunk) == 65536:
            f.write(b"".join(chunk)); chunk = []
    f.write(b"".join(chunk))
PY
}

failed=0
# measure NAME DIR COMMAND...: runs the command in DIR; prints exit status, peak, wall time and
# processor time. The peak must stay within LIMIT_KIB (64 MiB unless set for the call; the
# builds that extract is compared with have none).
measure() {
  local name=$1 dir=$2
  shift 2
  local limit=${LIMIT_KIB:-$limit_kib}
  local status=0
  (cd "$dir" && /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt") || status=$?
  local kib wall
  kib=$(sed -n 's/^[ \t]*Maximum resident set size (kbytes): //p' "$work/time.txt")
  wall=$(sed -n 's/^[ \t]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  local verdict=ok
  if [ "$kib" -gt "$limit" ]; then verdict="OVER $((limit / 1024)) MiB"; failed=1; fi
  if [ "$status" -gt 1 ]; then verdict="crashed (exit $status)"; failed=1; fi
  printf '%-38s exit %d  peak %7d KiB (%6.1f MiB)  wall %-8s cpu %6.2f s  %s\n' "$name" "$status" "$kib" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$wall" "$(cpu_of)" "$verdict"
  if [ "$status" -ne 0 ]; then head -c 300 "$work/err.txt" | head -n 2 | sed 's/^/    /'; fi
}
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' <<<"$1"; }
wall_of() { seconds "$(sed -n 's/^[ \t]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"; }
cpu_of() {
  awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$work/time.txt"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

if part import; then
echo "== import ($(uptime))"
# Into an empty folder, then again into the folder whose tarvos.dat now holds every record
# (kept, then replaced): the image's records beyond 8 MiB are sorted in runs in a temporary file.
import_cases() {
  local label=$1 file=$2
  rm -f "$work/import/tarvos.dat"
  measure "import, $label, empty folder" "$work/import" "$cli" import "$file"
  echo "  tarvos.dat: $(stat -c %s "$work/import/tarvos.dat") bytes"
  measure "import, $label, full folder" "$work/import" "$cli" import "$file"
  measure "import, $label, full, --replace" "$work/import" "$cli" import --replace "$file"
  rm -f "$work/import/tarvos.dat"
}
mkdir -p "$work/import"
image "$work/games.GBA" 524000 0
echo "image: $(stat -c %s "$work/games.GBA") bytes, 524000 games"
import_cases "524,000 games" "$work/games.GBA"
rm -f "$work/games.GBA"
if [ "${BIG:-0}" = 1 ]; then
  image "$work/big.GBA" 5240000 0
  echo "image: $(stat -c %s "$work/big.GBA") bytes, 5,240,000 games"
  import_cases "5,240,000 games" "$work/big.GBA"
  rm -f "$work/big.GBA"
fi
fi

if part extract; then
echo "== extract of a 33 MB image ($(uptime))"
image "$work/large.GBA" 4 $(( (33554432 - 359216 - 4 * 64) / 4 / 4 * 4 ))
echo "image: $(stat -c %s "$work/large.GBA") bytes, 4 games"
measure "extract, 33 MB image" "$work" "$cli" extract "$work/large.GBA" "$work/large"
rm -rf "$work/large" "$work/large.GBA"
# As many games as a cartridge's 32 MiB hold: a 64-byte header each and no data.
most=$(( (33554432 - $(stat -c %s "$work/prefix.bin") - 4) / 64 ))
image "$work/most.GBA" "$most" 0
echo "image: $(stat -c %s "$work/most.GBA") bytes, $most games ($(uptime))"
measure "extract, $most games" "$work" "$cli" extract "$work/most.GBA" "$work/most"
# Again with --force into the folder the first one filled: every file is there (and replaced),
# and the image's records are merged with the tarvos.dat of as many lines.
measure "extract --force, $most games, again" "$work" "$cli" extract --force "$work/most.GBA" "$work/most"
rm -rf "$work/most" "$work/most.GBA"
fi

if part fit; then
echo "== assets background --fit ($(uptime))"
mkdir -p "$work/pictures"
# A 4096 x 4096 RGB PNG of gradients.
python3 - "$work/pictures/square.png" <<'PY'
import struct, sys, zlib
side = 4096
base = bytearray(3 * side)
base[0::3] = bytes(x & 255 for x in range(side))
base[2::3] = bytes((x >> 4) & 255 for x in range(side))
packer = zlib.compressobj(1)
data = []
for y in range(side):
    row = bytearray(base)
    row[1::3] = bytes([y & 255]) * side
    data.append(packer.compress(b"\0" + bytes(row)))
data.append(packer.flush())
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", b"".join(data)) + chunk(b"IEND", b""))
PY
pictures="square.png"
# 16-megapixel photos, baseline and progressive, of the picture benchmark's maker.
if [ -x "$build/bench/tarvos_picture_bombs" ]; then
  "$build/bench/tarvos_picture_bombs" "$work/pictures"
  pictures="$pictures photo-16MP.jpg photo-16MP-progressive.jpg"
fi
for picture in $pictures; do
  # A progressive JPEG's coefficients are held whole by libjpeg (these photos: three components,
  # none subsampled, 64 coefficients of two bytes a block of 8 x 8); 16 MiB more are allowed.
  limit=$limit_kib
  if [[ $picture == *progressive* ]]; then
    coefficients=$(( 4096 / 8 * (4096 / 8) * 3 * 128 / 1024 ))
    limit=$(( coefficients + 16 * 1024 ))
    echo "  ($picture: coefficient buffer $coefficients KiB, limit $limit KiB)"
  fi
  for fit in crop pad; do
    rm -rf "$work/fit" && mkdir -p "$work/fit"
    LIMIT_KIB=$limit measure "--fit=$fit $picture" "$work/fit" "$cli" assets background --fit=$fit "$work/pictures/$picture"
  done
done
rm -rf "$work/pictures" "$work/fit"
fi

if part archives; then
echo "== refused archives ($(uptime))"
mkdir -p "$work/archives"
head -c $((1 << 30)) /dev/zero | gzip -1 >"$work/archives/bomb.sfc.gz"
measure "build, 1 GiB gzip bomb" "$work/archives" "$cli" build --no-remember -o out.GBA bomb.sfc.gz
"$bombs" "$work/archives/release.7z" $((2 * 1000 * 1000 * 1000))
echo "release.7z: $(stat -c %s "$work/archives/release.7z") bytes, a 2 GB text before its ROM"
measure "build, .7z with a 2 GB text" "$work/archives" "$cli" build --no-remember -o out.GBA release.7z
rm -rf "$work/archives"
fi

if part ratio; then
echo "== extract of many games against a build of the same files"
for games in ${EXTRACT_GAMES:-20000 100000}; do
  image "$work/many.GBA" "$games" 4
  walls="" cpus=""
  for run in $(seq "${REPEAT:-3}"); do
    echo "  run $run ($(uptime))"
    rm -rf "$work/many" "$work/again.GBA"
    measure "extract, $games games" "$work" "$cli" extract "$work/many.GBA" "$work/many"
    extract_wall=$(wall_of) extract_cpu=$(cpu_of)
    [ -d "$work/many" ] || break
    ls "$work/many" | grep '\.sfc$' | sort -V >"$work/list.txt"
    # 100,000 names pass the system's limit on a command line, a quarter of the stack's size.
    (cd "$work/many" && rm -f tarvos.dat tarvos.ini && mapfile -t roms <"$work/list.txt" && ulimit -s 262144 &&
      LIMIT_KIB=$((1 << 40)) measure "build, the same $games files" "$work/many" "$cli" build --no-remember -o "$work/again.GBA" "${roms[@]}")
    build_wall=$(wall_of) build_cpu=$(cpu_of)
    walls="$walls $(awk -v a="$extract_wall" -v b="$build_wall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    cpus="$cpus $(awk -v a="$extract_cpu" -v b="$build_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  done
  wall_ratio=$(median <<<"$walls") cpu_ratio=$(median <<<"$cpus")
  echo "$games games, extract / build: wall$walls (median $wall_ratio), processor$cpus (median $cpu_ratio)"
  if awk -v r="$wall_ratio" 'BEGIN { exit !(r > 2) }'; then echo "  the median wall ratio is over 2"; failed=1; fi
  rm -rf "$work/many" "$work/many.GBA" "$work/again.GBA"
done
fi

if part settings; then
mb=${SETTINGS_MB:-100}
bytes=$((mb * 1000 * 1000))
echo "== tarvos.ini and tarvos.dat of $mb MB ($(uptime))"
mkdir -p "$work/settings"
head -c 65536 /dev/zero | tr '\0' '\1' >"$work/settings/game.sfc"
(cd "$work/settings" && "$cli" build --no-remember -o one.GBA game.sfc >/dev/null 2>&1 && rm -f tarvos.dat)
# settings_case KIND: a working folder of its own whose tarvos.ini or tarvos.dat is KIND.
settings_case() {
  local dir="$work/settings/$1"
  rm -rf "$dir" && mkdir -p "$dir"
  case $1 in
    ini-one-line) { printf '[config]\r\nromdir='; head -c "$bytes" /dev/zero | tr '\0' 'd'; } >"$dir/tarvos.ini" ;;
    ini-entries)
      python3 - "$dir/tarvos.ini" "$bytes" <<'PY'
import sys
out, size = sys.argv[1], int(sys.argv[2])
lines, n, total = [], 0, 0
while total < size:
    line = "%d=/roms/game %d.sfc\r\n" % (n, n)
    lines.append(line); total += len(line); n += 1
with open(out, "w", newline="") as f:
    f.write("[config]\r\nsavelist=1\r\n[romlist]\r\ncount=%d\r\n" % n + "".join(lines))
PY
      ;;
    # The most a settings file may hold: 262,000 remembered games.
    ini-most)
      python3 - "$dir/tarvos.ini" <<'PY'
import sys
n = 262000
with open(sys.argv[1], "w", newline="") as f:
    f.write("[config]\r\nsavelist=1\r\n[romlist]\r\ncount=%d\r\n" % n +
            "".join("%d=/r/%d.sfc\r\n" % (i, i) for i in range(n)))
PY
      ;;
    dat-one-line) { printf '0000CAFE|Long|0|0|0|0|0|0|1='; head -c "$bytes" /dev/zero | tr '\0' 'A'; } >"$dir/tarvos.dat" ;;
    dat-lines)
      python3 - "$dir/tarvos.dat" "$bytes" <<'PY'
import sys
out, size = sys.argv[1], int(sys.argv[2])
with open(out, "w", newline="") as f:
    total, n = 0, 1
    while total < size:
        chunk = "".join("%08X|Game number %d|5|0|7E0010|0|64|FFFFFFF8\r\n" % (n + i, n + i) for i in range(65536))
        f.write(chunk); total += len(chunk); n += 65536
PY
      ;;
    dat-nuls) head -c "$bytes" /dev/zero >"$dir/tarvos.dat" ;;
  esac
  echo "  $1: $(stat -c %s "$dir"/tarvos.* | head -n 1) bytes"
}
for kind in ini-one-line ini-entries ini-most dat-one-line dat-lines dat-nuls; do
  settings_case "$kind"
  dir="$work/settings/$kind"
  # A build that remembers its list reads and writes tarvos.ini and tarvos.dat; an import reads
  # and writes tarvos.dat; inspect reads tarvos.dat, as the window's start does. Each from the
  # files as made (a save may have put an unreadable line aside).
  for command in build import inspect; do
    rm -rf "$dir.run" && cp -r "$dir" "$dir.run"
    case $command in
      build) measure "build, $kind" "$dir.run" "$cli" build -o out.GBA ../game.sfc ;;
      import) measure "import, $kind" "$dir.run" "$cli" import ../one.GBA ;;
      inspect) measure "inspect, $kind" "$dir.run" "$cli" inspect ../game.sfc ;;
    esac
  done
  rm -rf "$dir" "$dir.run"
done
rm -rf "$work/settings"
fi

if part files; then
echo "== extract of 600 games with at most 1024 open files ($(uptime))"
image "$work/six.GBA" 600 4
(ulimit -n 1024 && measure "extract, 600 games, ulimit -n 1024" "$work" "$cli" extract "$work/six.GBA" "$work/six" && exit $failed) || failed=1
fi
echo "load at the end: $(uptime)"
exit $failed
