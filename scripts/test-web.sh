#!/usr/bin/env bash
# The web half of the test command. Builds, with Debian's emscripten, the site and the suites of
# the portable libraries (core, database, config, image) into build/web-test, runs the suites
# under Node, then runs the page's end-to-end tests in headless Chromium (tests/web,
# puppeteer-core installed with npm ci) on that site as `cmake --install` lays it out, so that a
# module the install leaves out fails them.
# TARVOS_LINUX_CLI names the native tarvos-cli whose images the page's downloads must equal.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/compiler-cache.sh
root=$(pwd)
jobs=$(nproc)
./scripts/web-deps.sh build/web-deps
source scripts/lib/web-env.sh

emcmake cmake -S . -B build/web-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVOS_BUILD_UI=ON -DBUILD_TESTING=ON -DTARVOS_ARCHIVES=ON \
  -DTARVOS_WEB_DEPS="$root/build/web-deps" "-DCMAKE_CROSSCOMPILING_EMULATOR=$TARVOS_NODE" >/dev/null
cmake --build build/web-test -j "$jobs"
ctest --test-dir build/web-test --output-on-failure -j "$jobs"

site=$root/build/web-test/installed-site
rm -rf "$site"
cmake --install build/web-test --prefix "$site" >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --silent)
TARVOS_WEB_SITE="$site" \
TARVOS_LINUX_CLI=${TARVOS_LINUX_CLI:-$root/build/release/cli/tarvos-cli} \
  node --test --test-concurrency=1 --test-reporter=spec tests/web/texts.test.mjs tests/web/page.test.mjs
