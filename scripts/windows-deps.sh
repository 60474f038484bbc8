#!/usr/bin/env bash
# Builds the libraries the Windows build needs into a prefix inside the build tree, from
# Debian's own sources, once: GoogleTest from the sources the googletest package installs,
# libdeflate, zlib, libpng and libjpeg-turbo from Debian's source packages; nlohmann-json's and
# stb_image_resize's headers are copied.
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

# stb_image_resize is header-only: Debian's header serves the cross build too (our own
# picture/stb_resize_implementation.cpp compiles it on both platforms).
if [ ! -f "$prefix/include/stb/stb_image_resize.h" ]; then
  mkdir -p "$prefix/include/stb"
  cp /usr/include/stb/stb_image_resize.h "$prefix/include/stb/"
fi

# The machine's own Debian sources, as deb-src entries in a private apt state, so that the
# system's configuration is left alone and no host is written into the repository.
debian_sources() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "" && suites ~ codename) {
          print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
          print "Components: " components
          if (signed != "") print "Signed-By: " signed
          print ""
        }
        types = uris = suites = components = signed = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^Components:/ { sub(/^Components:[ \t]*/, ""); components = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
      END { flush() }' "$file"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[ \t]*deb[ \t]\+\(\[[^]]*\][ \t]\+\)\?\([^ \t]\+\)[ \t]\+\([^ \t]\+\)[ \t]\+\(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' \
      /etc/apt/sources.list | grep -B1 -A2 "^Suites: $codename" | grep -v '^--$' || true
  fi
}

# Unpacks a Debian source package into $work/<package> and prints its source folder.
fetch_source() {
  local package=$1 apt_dir=$work/apt
  if [ ! -d "$apt_dir/lists" ]; then
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    debian_sources >"$apt_dir/sources.list.d/debian-src.sources"
    if ! grep -q '^URIs:' "$apt_dir/sources.list.d/debian-src.sources"; then
      echo "No Debian package source is configured on this machine (/etc/apt); cannot fetch $package's sources." >&2
      rm -rf "$apt_dir"
      exit 1
    fi
    : >"$apt_dir/sources.list"
  fi
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  # apt leaves its lock file in lists/ after any attempt: only real source indexes count, so a
  # failed update is tried again.
  compgen -G "$apt_dir/lists/*_Sources*" >/dev/null || apt-get "${apt_options[@]}" -q update >/dev/null
  rm -rf "${work:?}/$package"
  mkdir -p "$work/$package"
  # The newest version first; if its files cannot be fetched (a mirror without the security
  # archive's sources, say), the release's own version.
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  (cd "$work/$package" && { apt-get "${apt_options[@]}" -q source "$package" >/dev/null 2>&1 ||
    { rm -rf ./*; apt-get "${apt_options[@]}" -q source "$package/$codename" >/dev/null; }; })
  local source_dir
  source_dir=$(find "$work/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$source_dir" ] || [ -z "$(ls -A "$source_dir")" ]; then
    echo "apt-get source $package unpacked no sources into $work/$package; cannot build $package." >&2
    exit 1
  fi
  echo "$source_dir"
}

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
