#!/usr/bin/env bash
# The text files of the Windows zip, as they are installed into it: every line ends with CR LF,
# and README.txt shows every command that tarvos-cli.exe --help lists.
# Usage: windows_text_files_test.sh EMULATOR TARVOS_CLI TEXT_FILE...   (the README first)
set -uo pipefail
emulator=$1
cli=$2
shift 2
readme=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for text in "$@"; do
  [ -s "$text" ] || { fail "$text is missing"; continue; }
  # A line feed not after a carriage return, or a last line without its line end.
  if LC_ALL=C grep -q $'[^\r]$' "$text" || LC_ALL=C grep -qx '' "$text" || [ "$(tail -c 1 "$text" | od -An -c | tr -d ' ')" != '\n' ]; then
    fail "$text has lines that do not end with CR LF"
  fi
done

help=$("$emulator" "$cli" --help 2>/dev/null | tr -d '\r')
commands=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "tarvos-cli --help lists no commands"
for command in $commands; do
  grep -q "tarvos-cli $command" "$readme" || fail "README.txt does not show 'tarvos-cli $command'"
done

[ "$failures" -eq 0 ]
