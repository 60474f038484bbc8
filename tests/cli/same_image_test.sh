#!/usr/bin/env bash
# Builds one image from the real ROMs with the Windows tarvos-cli (run by the emulator, Wine)
# and with the Linux tarvos-cli, from the same files in the same order, each in an empty
# working directory, and checks that the two images are the same byte for byte.
# Usage: same_image_test.sh EMULATOR WINDOWS_CLI LINUX_CLI ROMS_DIR
# Exits 77 (skipped) when the Linux tool or the ROM folder is not there.
set -euo pipefail
emulator=$1 windows_cli=$2 linux_cli=${3:-} roms=${4:-}

if [ -z "$linux_cli" ] || [ ! -x "$linux_cli" ]; then
  echo "skipped: no Linux tarvos-cli (set TARVOS_LINUX_CLI)"
  exit 77
fi
if [ ! -d "$roms" ]; then
  echo "skipped: no ROM folder at $roms"
  exit 77
fi
mapfile -t files < <(find "$(cd "$roms" && pwd)" -maxdepth 1 -type f \( -iname '*.sfc' -o -iname '*.smc' \) | LC_ALL=C sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "skipped: no ROM files in $roms"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"

# The Windows tool gets the paths in Windows form (Wine shows the Unix root as drive Z:).
windows_files=()
for file in "${files[@]}"; do
  if command -v winepath >/dev/null; then
    windows_files+=("$(winepath -w "$file" 2>/dev/null)")
  else
    windows_files+=("$file")
  fi
done

(cd "$work/linux" && "$linux_cli" build --output Tarvos.GBA "${files[@]}" >/dev/null)
(cd "$work/windows" && "$emulator" "$windows_cli" build --output Tarvos.GBA "${windows_files[@]}" >/dev/null)
cmp "$work/linux/Tarvos.GBA" "$work/windows/Tarvos.GBA"
echo "${#files[@]} ROMs: both images are $(stat -c %s "$work/linux/Tarvos.GBA") bytes and the same"
