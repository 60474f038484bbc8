#!/usr/bin/env bash
# The text files of the Windows zip, as they are installed into it: every line ends with CR LF,
# README.txt shows every command that tarvos-cli.exe --help lists, and the licences folder holds
# the licence of every library linked into the programs.
# Usage: windows_text_files_test.sh EMULATOR TARVOS_CLI LICENCES_DIR TEXT_FILE...   (the README first)
set -uo pipefail
emulator=$1
cli=$2
licences=$3
shift 3
readme=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_text() {
  local text=$1
  [ -s "$text" ] || { fail "$text is missing"; return 1; }
  # A line feed not after a carriage return, or a last line without its line end.
  if LC_ALL=C grep -q $'[^\r]$' "$text" || LC_ALL=C grep -qx '' "$text" || [ "$(tail -c 1 "$text" | od -An -c | tr -d ' ')" != '\n' ]; then
    fail "$text has lines that do not end with CR LF"
  fi
}

for text in "$@"; do
  check_text "$text"
done

# The source packages of the libraries linked statically, and the mingw-w64 runtime.
for library in libdeflate zlib libpng1.6 libjpeg-turbo xz-utils libarchive mingw-w64; do
  licence=$licences/$library.txt
  check_text "$licence" || continue
  grep -qi 'copyright' "$licence" || fail "$licence holds no copyright notice"
done

help=$("$emulator" "$cli" --help 2>/dev/null | tr -d '\r')
commands=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "tarvos-cli --help lists no commands"
for command in $commands; do
  grep -q "tarvos-cli $command" "$readme" || fail "README.txt does not show 'tarvos-cli $command'"
done

[ "$failures" -eq 0 ]
