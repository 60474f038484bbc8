#!/usr/bin/env bash
# Builds the web page with Debian's emscripten into build/web; the static site is then in
# build/web/site (index.html, its style and script, tarvos.js and tarvos.wasm, the font and the
# icons). scripts/serve-web.sh serves it for a local try.
# Installs what is missing first (scripts/web-deps.sh): libdeflate, zlib, liblzma and libarchive
# built from Debian's sources.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
root=$(pwd)
./scripts/web-deps.sh build/web-deps
source scripts/lib/web-env.sh

emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DTARVOS_ARCHIVES=ON -DTARVOS_WEB_DEPS="$root/build/web-deps" "-DCMAKE_CROSSCOMPILING_EMULATOR=$TARVOS_NODE" >/dev/null
cmake --build build/web -j "$(nproc)" --target tarvos_site "$@"
echo "The site is in build/web/site"
