#!/usr/bin/env bash
# Installs the Debian packages of the named groups that the machine does not have yet. Safe to
# run again: packages already present are left alone.
# Usage: install-deps.sh GROUP...   (groups below; "all" names every one)
# Each script asks for what it needs: run.sh "build run", build-deb.sh "build run package",
# build-windows.sh "windows", web-deps.sh "web", screenshot.sh "build run test display", test.sh
# those of its stage (all of them for the whole command).
set -euo pipefail

# One list per group. To add a package, add its name to the group that needs it.
declare -A groups
# Building the Linux programs tarvos and tarvos-cli; libarchive is linked statically, with the
# compression libraries its readers use.
groups[build]="build-essential cmake ninja-build pkg-config
  libdeflate-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libstb-dev nlohmann-json3-dev
  libarchive-dev liblzma-dev libbz2-dev libzstd-dev nettle-dev
  qt6-base-dev libgl-dev libxkbcommon-dev"
# Running the window: its Qt libraries (with the X11 platform plugin) and a font for its texts.
groups[run]="libqt6widgets6 libqt6gui6 fonts-dejavu-core"
# The tests and benchmarks; the tests' archive writer needs libxml2 beside the static libarchive,
# the memory benchmarks measure with GNU time, and bench/build-vs-copy.sh zips the ROMs it
# builds from and unzips them for its comparison. The built-in menu for the handheld is built
# with the ARM cross compiler and run in mGBA's library by its tests and benchmark. ccache keeps
# compiled objects between build trees and clones (the scripts use it when it is installed).
# clang-format checks the sources' layout.
groups[test]="libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
  time zip unzip gcc-arm-none-eabi libmgba-dev ccache clang-format"
# A virtual X display for the window's tests and the screenshots; xwininfo (x11-utils) tells
# bench/window-start.sh when the window shows.
groups[display]="xvfb xauth x11-utils"
# Making the Debian package: dpkg-shlibdeps (dpkg-dev) finds its dependencies.
groups[package]="dpkg-dev file"
# Checking the package (scripts/check-package.sh): the validators of the desktop entry and the
# metainfo, the MIME types the system knows, lintian, man to read the man pages back, file for
# the icons' sizes and bash-completion to try the completion.
groups[package-check]="desktop-file-utils shared-mime-info appstream lintian man-db file bash-completion"
# The Windows build: the mingw-w64 cross compilers (posix threads), Wine to run its programs and
# tests, GoogleTest's sources, dpkg-dev to unpack Debian's source packages, the header-only
# libraries its build copies, the build tools, and nsis (makensis) for the installer.
groups[windows]="cmake ninja-build make
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine googletest dpkg-dev nlohmann-json3-dev libstb-dev nsis"
# The fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
groups[fuzz]="clang libclang-rt-dev"
# The web build (scripts/web-deps.sh): Debian's emscripten, GoogleTest's sources, dpkg-dev to
# unpack Debian's source packages, the header-only libraries its build copies, chromium for the
# page's tests and python3 for serve-web.sh.
groups[web]="emscripten chromium python3 googletest dpkg-dev libstb-dev nlohmann-json3-dev"
# Node and npm, which may come from another source than Debian's packages: web-deps.sh asks for
# each only when it is missing, and "all" leaves them out.
groups[node]="nodejs"
groups[npm]="npm"
group_order=(build run test display package package-check windows fuzz web)

if [ $# -eq 0 ]; then
  echo "Usage: $0 GROUP... (${group_order[*]} node npm, or all)" >&2
  exit 2
fi
names=()
for group in "$@"; do
  if [ "$group" = all ]; then
    names+=("${group_order[@]}")
  elif [ -n "${groups[$group]+set}" ]; then
    names+=("$group")
  else
    echo "$0: unknown group '$group' (${group_order[*]} node npm, or all)" >&2
    exit 2
  fi
done

missing=()
for group in "${names[@]}"; do
  for p in ${groups[$group]}; do
    [[ " ${missing[*]} " == *" $p "* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
