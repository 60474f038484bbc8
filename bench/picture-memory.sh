#!/usr/bin/env bash
# Measures the peak memory (GNU time's maximum resident set size) of "tarvos-cli assets
# background" on picture files made to cost a reader memory: a 240 x 160 PNG whose image data
# inflates to 1 GiB, a PNG with a chunk claiming 2 GiB and a JPEG with a broken Huffman table.
# Each must be refused or done within 64 MiB. Then photos fitted with --fit, which are read row by
# row: a baseline JPEG within 64 MiB; a progressive one, whose coefficients the library must hold
# for the whole picture (two bytes a sample: 69 MiB for these 12 megapixels in full colour
# resolution), is refused by its header when they would take more than 48 MiB, within 64 MiB.
# Prints the machine's load before and after. Not a test: a measure, run by hand.
#   bench/picture-memory.sh [build directory]   (default: build/release, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/cli/tarvos-cli" ] || [ ! -x "$build/bench/tarvos_picture_bombs" ]; then
  # The benchmarks come with the tests (BUILD_TESTING); run.sh and test.sh build this tree without.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" -j2 --target tarvos-cli tarvos_picture_bombs
fi
cli=$(cd "$build/cli" && pwd)/tarvos-cli
limit_kib=$((64 * 1024))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/tarvos_picture_bombs" "$work"

# measure FILE LIMIT_KIB ARGS...: runs the command in a fresh folder, prints its exit status,
# peak memory and first line of output; fails when LIMIT_KIB is given and exceeded.
failed=0
runs=0
measure() {
  local file=$1 limit=$2
  shift 2
  runs=$((runs + 1))
  local run=$work/run-$runs-$file
  mkdir -p "$run"
  local status=0
  (cd "$run" && /usr/bin/time -v -o "$run/time.txt" "$cli" assets background "$@" "$work/$file" \
    >"$run/out.txt" 2>"$run/err.txt") || status=$?
  local peak
  peak=$(sed -n 's/^[ \t]*Maximum resident set size (kbytes): //p' "$run/time.txt")
  local said
  said=$(head -n 1 "$run/err.txt" "$run/out.txt" 2>/dev/null | grep -v '^==>' | grep -v '^$' | head -n 1)
  printf '%-28s %-8s exit %s, peak %6d KiB (%5.1f MiB)  %s\n' "$file" "$*" "$status" "$peak" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "${said:0:90}"
  if [ -n "$limit" ] && [ "$peak" -gt "$limit" ]; then
    echo "  over the limit of $((limit / 1024)) MiB"
    failed=1
  fi
}

echo "load before: $(uptime)"
echo "== files made to cost memory (limit 64 MiB each)"
ls -l "$work"/*.png "$work"/*.jpg | awk '{print "  " $5 " bytes  " $9}' | sed "s|$work/||"
measure inflating-1GiB.png "$limit_kib"
measure inflating-1GiB.png "$limit_kib" --fit
measure claimed-chunk.png "$limit_kib"
measure huffman.jpg "$limit_kib"
# coefficients_kib WIDTH HEIGHT: libjpeg's coefficient buffer for the photos here (three
# components, none subsampled): 64 coefficients of two bytes a block of 8 x 8.
coefficients_kib() { echo $(( ($1 + 7) / 8 * (($2 + 7) / 8) * 3 * 128 / 1024 )); }
echo "== photos fitted row by row"
measure photo-12MP.jpg "$limit_kib" --fit
measure photo-12MP.jpg "$limit_kib" --fit=pad
echo "  (progressive 12 MP: coefficient buffer $(coefficients_kib 4000 3000) KiB, over 48 MiB: refused)"
measure photo-12MP-progressive.jpg "$limit_kib" --fit
measure photo-12MP-progressive.jpg "$limit_kib" --fit=pad
echo "load after: $(uptime)"
exit $failed
