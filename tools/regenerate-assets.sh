#!/usr/bin/env bash
# Remakes the five built-in assets in assets/ with tools/asset_generator. The font graphics are
# drawn from the Terminus console font of Debian's console-setup-linux package, which is
# installed here when missing; the normal build and the tests do not need it.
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

build=build/regenerate-assets
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVOS_BUILD_UI=OFF -DBUILD_TESTING=OFF
cmake --build "$build" --target tarvos-asset-generator
"$build/tools/tarvos-asset-generator" assets "$font"
