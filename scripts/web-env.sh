# Sourced by the web scripts.
# The prefix scripts/web-deps.sh fills with the web build's libraries and the web builds use.
# Set TARVOS_WEB_DEPS_DIR in the environment to keep it elsewhere (a cache outside the clone).
TARVOS_WEB_DEPS_DIR=${TARVOS_WEB_DEPS_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/web-deps}
# Settings that Debian's emscripten 3.1.6 needs with Node 20.
# Emscripten's optimiser loads Debian's acorn from here.
export NODE_PATH=/usr/share/nodejs
# Node 20's fetch makes the 3.1.6 loader fetch the .wasm by path instead of reading it, and
# emcmake's default emulator passes --experimental-wasm-threads, which Node 20 refuses.
TARVOS_NODE="$(command -v node);--no-experimental-fetch"
