#!/usr/bin/env bash
# Installs what the web build and its tests need, once: Debian's emscripten, chromium and
# python3 (for serve-web.sh) when missing, then builds into a prefix inside the build tree
# libdeflate from Debian's source package and GoogleTest from the sources the googletest
# package installs, both for WebAssembly. stb's and nlohmann-json's headers are copied.
# Usage: web-deps.sh PREFIX
set -euo pipefail
# fetch_source runs inside $(...): its failures end the script too.
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
work=$prefix/work
mkdir -p "$work"

packages=(emscripten chromium python3 googletest dpkg-dev libstb-dev nlohmann-json3-dev)
# Node and npm may come from another source than Debian's packages; only a missing one is added.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

source "$root/scripts/web-env.sh"
# debian_sources and fetch_source.
source "$root/scripts/debian-sources.sh"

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
