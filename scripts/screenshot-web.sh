#!/usr/bin/env bash
# Builds the site and saves docs/web-screenshot.png: the page with a few games in headless
# Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --silent)
rm -f docs/web-screenshot.png
node tests/web/screenshot.mjs "$(pwd)/docs/web-screenshot.png"
echo "Wrote docs/web-screenshot.png"
