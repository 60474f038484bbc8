#!/usr/bin/env bash
# Checks the Linux install and the Debian package of a configured Release build tree (default
# build/release): builds the package, validates the installed desktop entry and metainfo,
# unpacks the .deb into a scratch root and runs its programs there, and runs lintian on it,
# which must report no error (its warnings are printed).
# Usage: scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
app_id=invalid.tarvos.Tarvos

cmake --build "$build" -j "$(nproc)"
deb="$build/tarvos_${version}_amd64.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || { echo "no package $deb"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== cmake --install"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
share="$scratch/prefix/share"
desktop_entry="$share/applications/$app_id.desktop"
desktop-file-validate "$desktop_entry"
# The menu entry opens SNES ROMs: it passes the files (%F) and names their MIME types, which the
# system's shared-mime-info must know (a type it does not know never matches a file).
grep -qx 'Exec=tarvos --from-menu %F' "$desktop_entry" || { echo "the desktop entry passes no files"; exit 1; }
mime_types=$(sed -n 's/^MimeType=//p' "$desktop_entry")
[ -n "$mime_types" ] || { echo "the desktop entry names no MIME type"; exit 1; }
IFS=';' read -ra types <<<"$mime_types"
for type in "${types[@]}"; do
  grep -Eq "<(mime-type|alias) type=\"$type\"" /usr/share/mime/packages/freedesktop.org.xml ||
    { echo "shared-mime-info does not know $type"; exit 1; }
done
appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ "$(file -b "$icon" | grep -o "$size x $size")" = "$size x $size" ] || { echo "bad icon $icon"; exit 1; }
done
[ -f "$share/icons/hicolor/scalable/apps/$app_id.svg" ]
for page in tarvos tarvos-cli; do
  man_text=$(MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>"$scratch/man-warnings")
  [ ! -s "$scratch/man-warnings" ] || { cat "$scratch/man-warnings"; exit 1; }
  [[ $man_text == *"Tarvos $version"* ]] || { echo "$page(1) does not carry version $version"; exit 1; }
  # groff with every warning on: a page that renders a stray request (".I IMAGE.br") or a
  # misplaced escape says so here.
  zcat "$share/man/man1/$page.1.gz" | groff -ww -z -man 2>"$scratch/groff-warnings"
  [ ! -s "$scratch/groff-warnings" ] || { echo "groff -ww warns on $page(1):"; cat "$scratch/groff-warnings"; exit 1; }
  # A request glued to the end of a line's text is no warning to groff, but shows as text.
  if grep -nE '[A-Za-z]\.(br|TP|PP|SH|RB|BR|IR|RI)\b' <<<"$man_text"; then
    echo "$page(1) shows a request as text"; exit 1
  fi
done
# Every option a program's --help names is in the OPTIONS section of its man page (rendered on
# one long line each, so no option is hyphenated apart).
man_options_missing() {
  local page=$1; shift
  local text options option
  text=$(MANWIDTH=1000 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | sed -n '/^OPTIONS/,/^[A-Z]/p')
  options=$("$@" 2>&1 | grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '--?[a-zA-Z][a-z-]*' | sort -u)
  for option in $options; do
    grep -qF -e " $option" -e "[$option" -e "($option" <<<"$text" || echo "$page(1) leaves out $option ($*)"
  done
}
missing=$(
  man_options_missing tarvos "$build/ui/tarvos" --help
  man_options_missing tarvos-cli "$build/cli/tarvos-cli" --help
  for command in build inspect list assets preview extract import; do
    man_options_missing tarvos-cli "$build/cli/tarvos-cli" "$command" --help
  done
)
[ -z "$missing" ] || { echo "$missing"; exit 1; }
# The completion offers the commands, a command's options, ROM files to build, images to list,
# the assets actions and pictures to draw.
mkdir "$scratch/files" && touch "$scratch/files/game.smc" "$scratch/files/cart.gba" "$scratch/files/notes.txt" "$scratch/files/p.png"
completions=$(cd "$scratch/files" && bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  complete_line() {
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    COMPREPLY=(); _tarvos_cli; echo "${COMPREPLY[*]}"
  }
  complete_line tarvos-cli ""
  complete_line tarvos-cli build --n
  complete_line tarvos-cli build ""
  complete_line tarvos-cli list ""
  complete_line tarvos-cli assets ""
  complete_line tarvos-cli preview cart.gba -o ""
  complete_line tarvos-cli extract --f' _ "$share/bash-completion/completions/tarvos-cli")
expected=$'build inspect list assets preview extract import --help --version\n--no-remember\ngame.smc\ncart.gba\nexport background font\np.png\n--force'
[ "$completions" = "$expected" ] || { echo "bash completion gave:"; echo "$completions"; exit 1; }

echo "== dpkg -x $deb"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Depends:.*\)/\1/p'
dpkg -x "$deb" "$scratch/root"
[ "$("$scratch/root/usr/bin/tarvos-cli" --version)" = "tarvos-cli $version" ]
[ "$("$scratch/root/usr/bin/tarvos" --version)" = "tarvos $version" ]
[ -f "$scratch/root/usr/share/doc/tarvos/copyright" ]

echo "== lintian"
lintian --fail-on error --info "$deb" || { echo "lintian reports errors"; exit 1; }
echo "Package $deb checked."
