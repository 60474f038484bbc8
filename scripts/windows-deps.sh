#!/usr/bin/env bash
# Builds the libraries the Windows build needs into a prefix inside the build tree, from
# Debian's own sources, once: GoogleTest from the sources the googletest package installs,
# libdeflate and zlib from Debian's source packages; nlohmann-json's and stb's headers are
# copied.
# Usage: windows-deps.sh PREFIX
set -euo pipefail
# fetch_source runs inside $(...): its failures end the script too.
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
work=$prefix/work
mkdir -p "$work"

if [ ! -f "$prefix/lib/libgtest.a" ]; then
  echo "Building GoogleTest for Windows into $prefix"
  cmake -S /usr/src/googletest -B "$work/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/googletest" -j "$(nproc)" >/dev/null
  cmake --install "$work/googletest" >/dev/null
fi

# nlohmann-json is header-only: Debian's copy, with its CMake package, serves the cross build too.
if [ ! -f "$prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

# stb_image and stb_image_write are header-only: Debian's headers serve the cross build too (our
# own image/stb_implementation.cpp compiles them on both platforms).
if [ ! -f "$prefix/include/stb/stb_image.h" ]; then
  mkdir -p "$prefix/include/stb"
  cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$prefix/include/stb/"
fi

# debian_sources and fetch_source.
source "$root/scripts/debian-sources.sh"

if [ ! -f "$prefix/lib/libdeflate.a" ]; then
  echo "Building libdeflate for Windows into $prefix"
  source_dir=$(fetch_source libdeflate)
  make -C "$source_dir" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar libdeflatestatic.lib >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$source_dir/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  cp "$source_dir/libdeflate.h" "$prefix/include/"
fi

# zlib: the tests check our CRC-32 on real ROMs against zlib's.
if [ ! -f "$prefix/lib/libz.a" ]; then
  echo "Building zlib for Windows into $prefix"
  source_dir=$(fetch_source zlib)
  cmake -S "$source_dir" -B "$work/zlib-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/zlib-build" --target zlibstatic >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/zlib-build/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$source_dir/zlib.h" "$work/zlib-build/zconf.h" "$prefix/include/"
fi
