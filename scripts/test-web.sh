#!/usr/bin/env bash
# The web half of the test command: builds the site (scripts/build-web.sh) and runs the page's
# end-to-end tests in headless Chromium (tests/web, puppeteer-core installed with npm ci).
# TARVOS_LINUX_CLI names the native tarvos-cli whose images the page's downloads must equal.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --silent)
TARVOS_LINUX_CLI=${TARVOS_LINUX_CLI:-$root/build/release/cli/tarvos-cli} \
  node --test --test-concurrency=1 --test-reporter=spec tests/web/page.test.mjs
