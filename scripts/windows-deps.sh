#!/usr/bin/env bash
# Builds the libraries the Windows build needs into a prefix, from
# Debian's own sources, once: GoogleTest from the sources the googletest package installs,
# libdeflate, zlib, libpng, libjpeg-turbo, liblzma (xz-utils) and libarchive from Debian's source
# packages; nlohmann-json's and stb_image_resize's headers are copied. The licences of the
# libraries linked into the programs go to share/licenses, for the Windows zip.
# The prefix is built once per machine, outside the clone (scripts/lib/deps-cache.sh): PREFIX
# becomes a link to it, unless it is a folder or link of the user's own already.
# Usage: windows-deps.sh PREFIX
set -euo pipefail
# fetch_source runs inside $(...): its failures end the script too.
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
source "$root/scripts/lib/compiler-cache.sh"
source "$root/scripts/lib/deps-cache.sh"
# The key: the versions of the compilers and of the packages whose sources are built, and this
# script and the toolchain file, which hold the flags.
prefix=$(deps_cache_prefix windows "$1" "$(deps_package_versions g++-mingw-w64-x86-64-posix \
  gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest nlohmann-json3-dev libstb-dev libdeflate-dev \
  zlib1g-dev libpng-dev libjpeg62-turbo-dev liblzma-dev libarchive-dev; cat "$0" "$toolchain")")
deps_cache_lock "$prefix"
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

# stb_image_resize is header-only: Debian's header serves the cross build too (our own
# picture/stb_resize_implementation.cpp compiles it on both platforms).
if [ ! -f "$prefix/include/stb/stb_image_resize.h" ]; then
  mkdir -p "$prefix/include/stb"
  cp /usr/include/stb/stb_image_resize.h "$prefix/include/stb/"
fi

# debian_sources and fetch_source.
source "$root/scripts/lib/debian-sources.sh"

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

# libpng, on the zlib above: PNG pictures read and written.
if [ ! -f "$prefix/lib/libpng16.a" ]; then
  echo "Building libpng for Windows into $prefix"
  source_dir=$(fetch_source libpng1.6)
  cmake -S "$source_dir" -B "$work/libpng-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTARVOS_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  cmake --build "$work/libpng-build" >/dev/null
  cmake --install "$work/libpng-build" >/dev/null
fi

# libjpeg-turbo: JPEG pictures read. Only the static library, without its SIMD code (which would
# need nasm); its default Windows prefix (c:/...) fails on Linux, so the prefix is always given.
if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  echo "Building libjpeg-turbo for Windows into $prefix"
  source_dir=$(fetch_source libjpeg-turbo)
  cmake -S "$source_dir" -B "$work/libjpeg-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -Wno-dev >/dev/null
  cmake --build "$work/libjpeg-build" --target jpeg-static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/libjpeg-build/libjpeg.a" "$prefix/lib/libjpeg.a"
  cp "$source_dir/jpeglib.h" "$source_dir/jerror.h" "$source_dir/jmorecfg.h" "$work/libjpeg-build/jconfig.h" \
    "$prefix/include/"
fi

# liblzma (xz-utils), which libarchive needs for .7z. Its CMake build insists on threads
# libraries that not every target has, so the autotools build makes the library alone.
if [ ! -f "$prefix/lib/liblzma.a" ]; then
  echo "Building liblzma for Windows into $prefix"
  source_dir=$(fetch_source xz-utils)
  rm -rf "$work/xz-build"
  mkdir -p "$work/xz-build"
  (cd "$work/xz-build" &&
    "$source_dir/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
      AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib CFLAGS=-O2 --prefix="$prefix" \
      --enable-static --disable-shared --enable-threads=vista \
      --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
      --disable-scripts --disable-doc --disable-nls >/dev/null &&
    make -j "$(nproc)" -C src/liblzma >/dev/null && make -C src/liblzma install >/dev/null)
fi

# libarchive reads the .zip, .7z and .gz archives that ROMs come in: with zlib and liblzma, and
# without the crypto, XML, regex and other compression libraries it could use. bzip2 is left
# out: .7z archives packed with it are refused as unreadable.
if [ ! -f "$prefix/lib/libarchive.a" ]; then
  echo "Building libarchive for Windows into $prefix"
  source_dir=$(fetch_source libarchive)
  cmake -S "$source_dir" -B "$work/libarchive-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$prefix/include" \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF \
    -DPOSIX_REGEX_LIB=NONE -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_ICONV=OFF -DENABLE_CNG=ON \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF >/dev/null
  cmake --build "$work/libarchive-build" --target archive_static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/libarchive-build/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
  cp "$source_dir/libarchive/archive.h" "$source_dir/libarchive/archive_entry.h" "$prefix/include/"
fi

# The licences of what is linked statically into the programs, which the Windows zip must carry:
# each source package's debian/copyright (from the sources unpacked above when they are still
# there), and that of the mingw-w64 runtime (winpthreads, the CRT startup code), which Debian
# installs with the cross compilers.
mkdir -p "$prefix/share/licenses"
for package in libdeflate zlib libpng1.6 libjpeg-turbo xz-utils libarchive; do
  licence=$prefix/share/licenses/$package.txt
  [ -f "$licence" ] && continue
  source_dir=
  if [ -d "$work/$package" ]; then
    source_dir=$(find "$work/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  fi
  if [ -z "$source_dir" ] || [ ! -f "$source_dir/debian/copyright" ]; then
    echo "Fetching $package's sources for its licence"
    source_dir=$(fetch_source "$package")
  fi
  if [ ! -f "$source_dir/debian/copyright" ]; then
    echo "$package's sources in $source_dir have no debian/copyright; cannot copy its licence." >&2
    exit 1
  fi
  cp "$source_dir/debian/copyright" "$licence.part"
  mv "$licence.part" "$licence"
done
if [ ! -f "$prefix/share/licenses/mingw-w64.txt" ]; then
  mingw_copyright=/usr/share/doc/mingw-w64-x86-64-dev/copyright
  if [ ! -f "$mingw_copyright" ]; then
    echo "$mingw_copyright is missing (package mingw-w64-x86-64-dev); cannot copy the mingw-w64 runtime's licence." >&2
    exit 1
  fi
  cp "$mingw_copyright" "$prefix/share/licenses/mingw-w64.txt.part"
  mv "$prefix/share/licenses/mingw-w64.txt.part" "$prefix/share/licenses/mingw-w64.txt"
fi
