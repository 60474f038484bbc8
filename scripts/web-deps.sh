#!/usr/bin/env bash
# Installs what the web build and its tests need, once: the web group of install-deps.sh (Debian's
# emscripten, chromium, python3 for serve-web.sh) when missing, then builds into a prefix kept
# outside the clone (scripts/lib/deps-cache.sh; PREFIX links to it) libdeflate from Debian's
# source package and GoogleTest from the sources the googletest package installs, both for
# WebAssembly. stb's and nlohmann-json's headers are copied.
# Usage: web-deps.sh PREFIX
set -euo pipefail
# fetch_source runs inside $(...): its failures end the script too.
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/deps-cache.sh"
# Built once per machine outside the clone; the key: the versions of the compiler and of the
# packages whose sources are built, and this script's text, which holds the flags.
prefix=$(deps_cache_prefix web "$1" "$(deps_package_versions emscripten googletest libdeflate-dev; cat "$0")")
deps_cache_lock "$prefix"
work=$prefix/work
mkdir -p "$work"

"$root/scripts/install-deps.sh" web
# Node and npm may come from another source than Debian's packages; only a missing one is added.
command -v node >/dev/null || "$root/scripts/install-deps.sh" node
command -v npm >/dev/null || "$root/scripts/install-deps.sh" npm

source "$root/scripts/lib/web-env.sh"
# debian_sources and fetch_source.
source "$root/scripts/lib/debian-sources.sh"

if [ ! -f "$prefix/lib/libdeflate.a" ]; then
  echo "Building libdeflate for WebAssembly into $prefix"
  source_dir=$(fetch_source libdeflate)
  make -C "$source_dir" CC=emcc AR=emar libdeflate.a >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$source_dir/libdeflate.a" "$prefix/lib/"
  cp "$source_dir/libdeflate.h" "$prefix/include/"
fi

if [ ! -f "$prefix/lib/libgtest.a" ]; then
  echo "Building GoogleTest for WebAssembly into $prefix"
  emcmake cmake -S /usr/src/googletest -B "$work/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-fexceptions -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" "-DCMAKE_CROSSCOMPILING_EMULATOR=$TARVOS_NODE" >/dev/null
  cmake --build "$work/googletest" >/dev/null
  cmake --install "$work/googletest" >/dev/null
fi

# Header-only libraries: Debian's headers serve the web build too.
if [ ! -f "$prefix/include/stb/stb_image.h" ]; then
  mkdir -p "$prefix/include/stb"
  cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$prefix/include/stb/"
fi
if [ ! -f "$prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

# The private apt state names the mirror; it is not needed once the sources are unpacked.
rm -rf "$work/apt"
