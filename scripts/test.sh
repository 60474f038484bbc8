#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# every test, builds the Release configuration and checks its Debian package
# (scripts/check-package.sh), then cross-builds for Windows and runs every test again under
# Wine (scripts/test-windows.sh), and last builds the web page and tests it in headless Chromium
# (scripts/test-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh all

jobs=$(nproc)
linux_start=$SECONDS
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVOS_SANITIZE=ON -DBUILD_TESTING=ON
cmake --build build/debug -j "$jobs"
ctest --test-dir build/debug --output-on-failure -j "$jobs"

# run.sh builds this tree without the tests; they are part of it here.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
cmake --build build/release -j "$jobs"
# The install, the Debian package and lintian on it.
./scripts/check-package.sh build/release

# The fuzz targets (clang, libFuzzer), each run over its corpus for a fixed number of inputs.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVOS_FUZZ=ON -DTARVOS_BUILD_UI=OFF
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
linux_seconds=$((SECONDS - linux_start))

windows_start=$SECONDS
# The Windows image is compared with the one the Linux tarvos-cli just built writes.
TARVOS_LINUX_CLI=$(pwd)/build/release/cli/tarvos-cli ./scripts/test-windows.sh
windows_seconds=$((SECONDS - windows_start))

web_start=$SECONDS
# The page's downloads are compared with the images of the same Linux tarvos-cli.
TARVOS_LINUX_CLI=$(pwd)/build/release/cli/tarvos-cli ./scripts/test-web.sh
web_seconds=$((SECONDS - web_start))

echo "Linux: ${linux_seconds} s; Windows under Wine: ${windows_seconds} s; web: ${web_seconds} s"
