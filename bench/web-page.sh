#!/usr/bin/env bash
# Times the web page in headless Chromium: navigation to a usable window, and a ~32 MiB "!!"
# build against the native tarvos-cli (build/release, built if missing).
#   bench/web-page.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --silent)
if [ ! -x build/release/cli/tarvos-cli ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j2 --target tarvos-cli
fi
TARVOS_LINUX_CLI=$(pwd)/build/release/cli/tarvos-cli node bench/web-page.mjs
