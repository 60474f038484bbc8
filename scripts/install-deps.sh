#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the project needs and that
# the machine does not have yet. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libdeflate-dev zlib1g-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  qt6-base-dev libgl-dev libxkbcommon-dev
  xvfb xauth
  # The fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
  clang libclang-rt-dev
  # The Windows build: the mingw-w64 cross compilers (posix threads), Wine to run its programs
  # and tests, GoogleTest's sources and dpkg-dev to unpack Debian's source packages.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine googletest dpkg-dev
  # The Linux package and its checks (scripts/check-package.sh): dpkg-shlibdeps (dpkg-dev) for
  # the package's dependencies, the validators of the desktop entry and the metainfo, lintian,
  # man to read the man pages back, file to check the icons' sizes and bash-completion to try
  # the completion.
  desktop-file-utils appstream lintian man-db file bash-completion
  # GNU time, for the peak memory the benchmarks in bench/ measure.
  time
)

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
