#!/usr/bin/env bash
# Remakes the five built-in assets in assets/ with tools/asset_generator. The font graphics are
# drawn from the Terminus console font of Debian's console-setup-linux package, which is
# installed here when missing; the engine image is the built-in menu of handheld/, built with
# Debian's gcc-arm-none-eabi (install-deps.sh test). The normal build and the tests need neither.
set -euo pipefail
cd "$(dirname "$0")/.."

font=/usr/share/consolefonts/Uni2-Terminus16.psf.gz
if [ ! -f "$font" ]; then
  echo "Installing console-setup-linux for $font"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends console-setup-linux
fi
if ! command -v arm-none-eabi-gcc > /dev/null; then
  scripts/install-deps.sh test
fi

build=build/regenerate-assets
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVOS_BUILD_UI=OFF -DBUILD_TESTING=OFF
# The menu carries the built-in font (assets/font.bin) for its error screen: when this run
# changes the font, the menu is built again with it and the assets are written once more.
for pass in 1 2; do
  cmake --build "$build" --target tarvos-asset-generator tarvos-menu
  "$build/tools/tarvos-asset-generator" assets "$build/handheld/menu.bin" "$font"
done
