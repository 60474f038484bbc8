#!/usr/bin/env bash
# windows-installer.sh STAGE VERSION OUTFILE: makes the Windows installer OUTFILE
# (packaging/windows/tarvos.nsi) from STAGE, a folder that holds the programs and texts as the
# zip does (cmake --install of a Windows build). The lists of files to install and to delete
# are made from STAGE, so the uninstaller removes exactly what the installer wrote.
# Needs makensis (Debian's nsis, in the windows group of install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(cd "$1" && pwd)
version=$2
outfile=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
for program in Tarvos.exe tarvos-cli.exe; do
  [ -f "$stage/$program" ] || { echo "$0: $stage holds no $program" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "$0: makensis is missing: run scripts/install-deps.sh windows" >&2; exit 1; }

lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
# Folders first for the install (each SetOutPath then its files), deepest first for the removal.
(
  cd "$stage"
  find . -type d | LC_ALL=C sort | while read -r dir; do
    dir=${dir#.}
    echo "SetOutPath \"\$INSTDIR${dir//\//\\}\""
    find ".$dir" -maxdepth 1 -type f | LC_ALL=C sort | while read -r file; do
      echo "File \"$stage/${file#./}\""
    done
  done
) >"$lists/files.nsh"
(
  cd "$stage"
  find . -type f | LC_ALL=C sort | while read -r file; do
    file=${file#./}
    echo "Delete \"\$INSTDIR\\${file//\//\\}\""
  done
  find . -mindepth 1 -type d | LC_ALL=C sort -r | while read -r dir; do
    dir=${dir#./}
    echo "RMDir \"\$INSTDIR\\${dir//\//\\}\""
  done
) >"$lists/unfiles.nsh"
size_kb=$(du -sk --apparent-size "$stage" | cut -f1)

makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DSTAGE="$stage" -DSIZE_KB="$size_kb" \
  -DICON="$root/ui/win32/icons/icon_128.ico" -DOUTFILE="$outfile" \
  -DFILES="$lists/files.nsh" -DUNFILES="$lists/unfiles.nsh" \
  "$root/packaging/windows/tarvos.nsi"
