#!/usr/bin/env bash
# Times tarvos-cli build of six games of 4 MiB, each with a BPS beside it that changes 64 places
# and grows it by 512 KiB (an image of about 27 MiB), against the same build from the six ROM
# files patched by hand, in one run; each side runs several times in turn and the medians and
# their ratio are printed, then each side's peak memory (the largest patched game's source and
# target, 4 + 4.5 MiB, are what the patched build holds beyond the plain one).
#   bench/soft-patch.sh [build directory] [runs]   (default: build/release, built if missing; 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-7}
if [ ! -x "$build/cli/tarvos-cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target tarvos-cli
fi
cli=$(cd "$(dirname "$build/cli/tarvos-cli")" && pwd)/tarvos-cli

mkdir -p build
work=$(mktemp -d "$PWD/build/bench-soft-patch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/patched" "$work/hand" "$work/w1" "$work/w2"

# The ROMs, their BPS patches (SourceRead and TargetRead runs) and the ROMs patched by hand.
python3 - "$work" <<'PY'
import os, random, sys, zlib
work = sys.argv[1]
def num(v):
    out = bytearray()
    while True:
        x = v & 0x7F; v >>= 7
        if v == 0: out.append(x | 0x80); return bytes(out)
        out.append(x); v -= 1
rng = random.Random(1)
for i in range(6):
    rom = bytes(rng.getrandbits(8) for _ in range(1 << 16)) * 64  # 4 MiB
    target = bytearray(rom) + bytes(rng.getrandbits(8) for _ in range(512 * 1024))
    edits = sorted(rng.sample(range(len(rom)), 64))
    for at in edits: target[at] ^= 0x5A
    body = bytearray(b"BPS1" + num(len(rom)) + num(len(target)) + num(0))
    at = 0
    for e in edits:
        if e > at: body += num(((e - at - 1) << 2) | 0)
        body += num(0 << 2 | 1) + bytes([target[e]])
        at = e + 1
    body += num(((len(rom) - at - 1) << 2) | 0)
    body += num(((len(target) - len(rom) - 1) << 2) | 1) + target[len(rom):]
    body += zlib.crc32(rom).to_bytes(4, "little") + zlib.crc32(target).to_bytes(4, "little")
    body += zlib.crc32(body).to_bytes(4, "little")
    open(f"{work}/patched/game{i}.sfc", "wb").write(rom)
    open(f"{work}/patched/game{i}.bps", "wb").write(body)
    open(f"{work}/hand/game{i}.sfc", "wb").write(target)
PY

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run() { (cd "$1" && "$cli" build --no-remember -o out.gba "${@:2}" >/dev/null 2>&1); }

run "$work/w1" "$work"/patched/game*.sfc
run "$work/w2" "$work"/hand/game*.sfc
cmp "$work/w1/out.gba" "$work/w2/out.gba" && echo "the two images are the same, byte for byte"
patched=() hand=()
for _ in $(seq "$runs"); do
  t=$(milliseconds); run "$work/w1" "$work"/patched/game*.sfc; patched+=($(( $(milliseconds) - t )))
  t=$(milliseconds); run "$work/w2" "$work"/hand/game*.sfc; hand+=($(( $(milliseconds) - t )))
done
p=$(printf '%s\n' "${patched[@]}" | median)
h=$(printf '%s\n' "${hand[@]}" | median)
echo "build of patched games: ${p} ms (median of $runs)"
echo "build of hand-patched ROMs: ${h} ms"
awk -v p="$p" -v h="$h" 'BEGIN { printf "ratio: %.2f\n", p / h }'
for side in patched hand; do
  dir=w1; [ "$side" = hand ] && dir=w2
  kib=$( (cd "$work/$dir" && /usr/bin/time -f %M "$cli" build --no-remember -o out.gba "$work/$side"/game*.sfc 2>&1 >/dev/null) | tail -1)
  echo "peak memory, $side: ${kib} KiB"
done
