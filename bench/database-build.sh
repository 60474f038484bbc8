#!/usr/bin/env bash
# A build that adds one game in a working directory whose tarvos.dat holds 100,000 records,
# timed whole-process against "sort -f" of the same file into another and its sync, each run
# several times in turn; prints the medians, their ratio, and the build's peak memory (GNU
# time's maximum resident set size) against the file's size. Every build adds a game of its own
# (a ROM with other bytes, so another CRC), so every build writes tarvos.dat anew. Not a test: a
# measure, run by hand.
#   bench/database-build.sh [build directory] [runs]   (default: build/release, built if missing; 9)
#   RECORDS=N sets the number of records (100000).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-9}
records=${RECORDS:-100000}
if [ ! -x "$build/cli/tarvos-cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" -j2 --target tarvos-cli
fi
cli=$(cd "$build/cli" && pwd)/tarvos-cli

# On the disk, not in a memory file system where a sync costs nothing.
mkdir -p build
work=$(mktemp -d "$PWD/build/bench-database-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/folder" "$work/roms"

# Records as a user's file holds them: random titles and numbers, one in twenty with a patch
# text, in the order of their titles, lines ended by CR LF.
python3 - "$work/folder/tarvos.dat" "$records" <<'PY'
import random, sys
out, count = sys.argv[1], int(sys.argv[2])
random.seed(2024)
letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-"
crcs, lines = set(), []
while len(lines) < count:
    crc = random.getrandbits(32) | 1
    if crc in crcs:
        continue
    crcs.add(crc)
    title = "".join(random.choice(letters) for _ in range(random.randint(8, 31)))
    numbers = [random.getrandbits(32) & 0xFFFF001F, 0, random.getrandbits(24), 0,
               random.randint(-200, 199) & 0xFFFFFFFF, random.randint(-32, 31) & 0xFFFFFFFF]
    patch = "|1FF0=EAEA,2000=00" if random.randrange(20) == 0 else ""
    lines.append((title.lower(), "%08X|%s|%s%s\r\n" % (crc, title, "|".join("%X" % n for n in numbers), patch)))
lines.sort(key=lambda line: line[0])
with open(out, "w", newline="") as f:
    f.write("".join(line for _, line in lines))
PY
size=$(stat -c %s "$work/folder/tarvos.dat")

# rom N: a 64 KiB ROM whose bytes differ from every other N's (even CRCs are none of the file's).
rom() {
  python3 -c 'import sys; n = int(sys.argv[1]); sys.stdout.buffer.write(n.to_bytes(4, "little") * 16384)' "$1" \
    >"$work/roms/game$1.sfc"
}

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

sorts=() builds=() peaks=()
for run in $(seq "$runs"); do
  rom "$run"
  t0=$(milliseconds)
  sort -f "$work/folder/tarvos.dat" >"$work/sorted.dat" && sync "$work/sorted.dat"
  t1=$(milliseconds)
  (cd "$work/folder" && /usr/bin/time -v -o "$work/time.txt" \
    "$cli" build --no-remember -o "$work/out.GBA" "$work/roms/game$run.sfc" >/dev/null 2>"$work/err.txt") ||
    { cat "$work/err.txt" >&2; exit 1; }
  t2=$(milliseconds)
  sorts+=($((t1 - t0))); builds+=($((t2 - t1)))
  peaks+=("$(sed -n 's/^[ \t]*Maximum resident set size (kbytes): //p' "$work/time.txt")")
done
s=$(printf '%s\n' "${sorts[@]}" | median)
b=$(printf '%s\n' "${builds[@]}" | median)
p=$(printf '%s\n' "${peaks[@]}" | median)
limit=$(( (2 * size + 16 * 1024 * 1024) / 1024 ))
echo "tarvos.dat: $records records, $size bytes; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "sort -f and sync ${s} ms, build ${b} ms, ratio $(awk -v b="$b" -v s="$s" 'BEGIN { printf "%.2f", b / (s > 0 ? s : 1) }') (at most 1.50)"
echo "build peak ${p} KiB ($(awk -v k="$p" 'BEGIN { printf "%.1f", k / 1024 }') MiB), at most ${limit} KiB (twice the file and 16 MiB)"
echo "  sort runs:  ${sorts[*]}"
echo "  build runs: ${builds[*]}"
echo "  peaks KiB:  ${peaks[*]}"
if [ "$(wc -l <"$work/folder/tarvos.dat")" -ne $((records + runs)) ]; then
  echo "tarvos.dat does not hold the $records records and the $runs games added" >&2
  exit 1
fi
