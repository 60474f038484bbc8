#!/usr/bin/env bash
# Serves the built site (scripts/build-web.sh) on http://127.0.0.1:PORT/ (8000 unless given)
# for a local try. Only this machine can reach it.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
if [ ! -f build/web/site/index.html ]; then
  echo "No site in build/web/site: run scripts/build-web.sh first." >&2
  exit 1
fi
echo "Tarvos in the browser: http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
