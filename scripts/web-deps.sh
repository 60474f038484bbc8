#!/usr/bin/env bash
# Installs what the web build and its tests need, once: the web group of install-deps.sh (Debian's
# emscripten, chromium, python3 for serve-web.sh) when missing, then builds into a prefix kept
# outside the clone (scripts/lib/deps-cache.sh; PREFIX links to it), for WebAssembly, libdeflate,
# zlib, liblzma and libarchive from Debian's source packages and GoogleTest from the sources the
# googletest package installs. stb's and nlohmann-json's headers are copied.
# Usage: web-deps.sh PREFIX
set -euo pipefail
# fetch_source runs inside $(...): its failures end the script too.
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/deps-cache.sh"
# The configure checks' results for WebAssembly, kept in the repository (see below).
libarchive_cache=$root/scripts/web-deps/libarchive-initial-cache.cmake
xz_cache=$root/scripts/web-deps/xz-config.cache
# Built once per machine outside the clone; the key: the versions of the compiler and of the
# packages whose sources are built, this script's text, which holds the flags, and the committed
# configure results.
prefix=$(deps_cache_prefix web "$1" "$(deps_package_versions emscripten googletest libdeflate-dev zlib1g-dev \
  liblzma-dev libarchive-dev; cat "$0"; for file in "$libarchive_cache" "$xz_cache"; do
    if [ -f "$file" ]; then cat "$file"; fi
  done)")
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

# zlib: libarchive's .zip and .gz readers. Its CMake build lists a Windows resource file that
# Debian's tarball lacks for every target, so the sources are compiled directly.
if [ ! -f "$prefix/lib/libz.a" ]; then
  echo "Building zlib for WebAssembly into $prefix"
  source_dir=$(fetch_source zlib)
  rm -rf "$work/zlib-build"
  mkdir -p "$work/zlib-build" "$prefix/lib" "$prefix/include"
  cp "$source_dir/zconf.h.in" "$work/zlib-build/zconf.h"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    emcc -O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H -I"$work/zlib-build" -I"$source_dir" \
      -c "$source_dir/$f.c" -o "$work/zlib-build/$f.o"
  done
  emar rcs "$work/zlib-build/libz.a" "$work/zlib-build"/*.o
  cp "$work/zlib-build/libz.a" "$prefix/lib/"
  cp "$source_dir/zlib.h" "$work/zlib-build/zconf.h" "$prefix/include/"
fi

# liblzma (xz-utils): libarchive's .7z reader. Its CMake build insists on a threads library, so
# the autotools build makes the library alone, without threads. The configure checks' results
# for this target come from a committed cache file, which saves most of the configure time.
if [ ! -f "$prefix/lib/liblzma.a" ]; then
  echo "Building liblzma for WebAssembly into $prefix"
  source_dir=$(fetch_source xz-utils)
  rm -rf "$work/xz-build"
  mkdir -p "$work/xz-build"
  [ -f "$xz_cache" ] && cp "$xz_cache" "$work/xz-build/config.cache"
  (cd "$work/xz-build" &&
    emconfigure "$source_dir/configure" --cache-file=config.cache --host=wasm32-unknown-emscripten \
      CC=emcc AR=emar RANLIB=emranlib CFLAGS=-O2 --prefix="$prefix" \
      --enable-static --disable-shared --disable-threads \
      --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
      --disable-scripts --disable-doc --disable-nls >/dev/null &&
    make -j "$(nproc)" -C src/liblzma >/dev/null && make -C src/liblzma install >/dev/null)
fi

# libarchive reads the .zip, .7z and .gz archives that ROMs come in, with the zlib and liblzma
# above and no other library (as the Windows build). Its configure runs several hundred checks,
# each a compile and link with emcc (about 12 minutes); their results for this target come from
# the committed initial cache, which leaves only the few checks it does not hold.
if [ ! -f "$prefix/lib/libarchive.a" ]; then
  echo "Building libarchive for WebAssembly into $prefix"
  source_dir=$(fetch_source libarchive)
  cache_options=()
  [ -f "$libarchive_cache" ] && cache_options=(-C "$libarchive_cache")
  emcmake cmake "${cache_options[@]}" -S "$source_dir" -B "$work/libarchive-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$TARVOS_NODE" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$prefix/include" \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF \
    -DPOSIX_REGEX_LIB=NONE -DENABLE_ACL=OFF -DENABLE_XATTR=OFF \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF >/dev/null
  # Without a committed cache, the results of this configure are written beside it, for
  # committing: the check results only, without paths, CMake's own entries or the checks of the
  # libraries found (which run again, as they do whenever a library's path changes).
  if [ ! -f "$libarchive_cache" ]; then
    { echo "# libarchive's configure results for WebAssembly (libarchive 3.6.2, Debian's emscripten"
      echo "# 3.1.6, the options of scripts/web-deps.sh), an initial cache (cmake -C) for web-deps.sh."
      sed -n 's/^\([A-Za-z0-9_]*\):INTERNAL=\([^/]*\)$/\1 \2/p' "$work/libarchive-build/CMakeCache.txt" |
        grep -v -E '^(CMAKE_|_CMAKE|FIND_PACKAGE_|LIBMD_FOUND |[A-Z0-9_]*_WITH_LIB )' |
        while read -r name value; do echo "set($name \"$value\" CACHE INTERNAL \"\")"; done
    } >"$work/libarchive-initial-cache.cmake"
    echo "libarchive's configure results are in $work/libarchive-initial-cache.cmake; commit them as $libarchive_cache"
  fi
  # Emscripten makes the shared archive target a static libarchive.a too, the same file as
  # archive_static's: ninja is told to accept the two rules.
  cmake --build "$work/libarchive-build" --target archive_static -- -w dupbuild=warn >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/libarchive-build/libarchive/libarchive.a" "$prefix/lib/libarchive.a"
  cp "$source_dir/libarchive/archive.h" "$source_dir/libarchive/archive_entry.h" "$prefix/include/"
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
