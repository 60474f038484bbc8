# Sourced by the web scripts.
# Settings that Debian's emscripten 3.1.6 needs with Node 20.
# Emscripten's optimiser loads Debian's acorn from here.
export NODE_PATH=/usr/share/nodejs
# Node 20's fetch makes the 3.1.6 loader fetch the .wasm by path instead of reading it, and
# emcmake's default emulator passes --experimental-wasm-threads, which Node 20 refuses.
TARVOS_NODE="$(command -v node);--no-experimental-fetch"
