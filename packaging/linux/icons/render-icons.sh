#!/usr/bin/env bash
# Renders tarvos.svg to the PNG sizes that are installed into the hicolor theme (run it here
# after changing the drawing; needs rsvg-convert from librsvg2-bin). The PNGs are kept in the
# repository so that building needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tarvos.svg -o "tarvos-$size.png"
done
