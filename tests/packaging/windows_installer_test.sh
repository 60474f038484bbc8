#!/usr/bin/env bash
# The Windows installer under Wine, in a Wine prefix of its own made fresh: an older build
# installed silently, then the current one over it; the files, the Start menu shortcut and every
# registry key it writes (read with reg export, which gives the exact text); the installed
# tarvos-cli.exe runs; the command line of "Open with Tarvos" run with a ROM's path starts
# Tarvos.exe working in Documents\Tarvos with the ROM added; the silent uninstall then leaves
# nothing of the installer's, and the working folder and a file of the user's in the program
# folder as they were.
# Usage: windows_installer_test.sh BUILD_DIR   (a Windows build holding Tarvos.exe and tarvos-cli.exe)
# Wine's own pitfalls, measured: Uninstall.exe /S returns before it has finished (it runs a copy
# of itself), hence wineserver -w; reg query prints in the console's code page, hence reg export;
# Wine shows no HKCU classes under HKCR, so the association is tried through its command line.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() { # check WHAT COMMAND...: one check, passed when the command succeeds
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}
finish() {
  # The test's own prefix has a server of its own.
  timeout 60 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap finish EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# The programs and texts as the zip holds them, and an older build: other version, other README.
cmake --install "$build" --strip --prefix "$scratch/stage" >/dev/null || { echo "cannot stage $build"; exit 1; }
cp -r "$scratch/stage" "$scratch/old-stage"
printf 'An older build.\r\n' >>"$scratch/old-stage/README.txt"
"$root/scripts/windows-installer.sh" "$scratch/stage" "$version" "$scratch/tarvos-setup.exe" >/dev/null || exit 1
"$root/scripts/windows-installer.sh" "$scratch/old-stage" 0.0.1 "$scratch/tarvos-old-setup.exe" >/dev/null || exit 1

# A fresh prefix; HOME inside the scratch folder, so that Wine links no folder of the real home.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export HOME=$scratch/home
mkdir -p "$HOME" "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 && wineserver -w || { echo "cannot make the Wine prefix"; exit 1; }
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
# One server for the many short Wine processes below, instead of one started for each.
wineserver -p60

winvar() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
local_app_data=$(winvar LOCALAPPDATA)
install_dir_win="$local_app_data\\Programs\\Tarvos"
install_dir=$(winepath -u "$install_dir_win" 2>/dev/null)
start_menu=$(winepath -u "$(winvar APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
documents=$(winepath -u "$(winvar USERPROFILE)\\Documents" 2>/dev/null)
users=$WINEPREFIX/drive_c/users

# What a key holds, as reg export writes it (UTF-16 with CR LF) turned into UTF-8 lines; empty
# when the key is missing.
exported() {
  rm -f "$scratch/key.reg"
  wine reg export "$1" 'Z:'"${scratch//\//\\}"'\key.reg' /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$scratch/key.reg" | tr -d '\r'
}
# Every file and folder under the users' folders but Temp (where the uninstaller's copy of itself
# runs), and Documents\Tarvos with what it holds.
user_tree() {
  (cd "$users" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort)
}
folder_state() { (cd "$1" && find . -type f -exec md5sum {} + | LC_ALL=C sort); }

classes_before=$(exported 'HKCU\Software\Classes')
tree_before=$(user_tree)

# The older build, then a working folder with the user's files in it and a file of the user's in
# the program folder.
wine "$scratch/tarvos-old-setup.exe" /S >/dev/null 2>&1
wineserver -w
check "the older build installs" grep -q 'An older build' "$install_dir/README.txt"
mkdir -p "$documents/Tarvos"
printf 'cafe0001|My game|0\r\n' >"$documents/Tarvos/tarvos.dat"
printf 'mine\r\n' >"$install_dir/notes.txt"

# The current build over it.
wine "$scratch/tarvos-setup.exe" /S >/dev/null 2>&1
wineserver -w
same_files() {
  local file
  for file in $(cd "$scratch/stage" && find . -type f); do
    cmp -s "$scratch/stage/$file" "$install_dir/$file" || return 1
  done
}
check "the programs and texts are replaced by the current build's" same_files
check "the uninstaller is installed" test -s "$install_dir/Uninstall.exe"
check "a file of the user's in the program folder stays" test -f "$install_dir/notes.txt"
check "the working folder is untouched by the install" test "$(cat "$documents/Tarvos/tarvos.dat")" = $'cafe0001|My game|0\r'
check "the Start menu has the shortcut" test -s "$start_menu/Tarvos.lnk"
# The shortcut's target and arguments, in UTF-16 at an even or an odd offset.
shortcut_text=$( (iconv -c -f UTF-16LE -t UTF-8 "$start_menu/Tarvos.lnk"; tail -c +2 "$start_menu/Tarvos.lnk" | iconv -c -f UTF-16LE -t UTF-8; strings "$start_menu/Tarvos.lnk") 2>/dev/null | tr -d '\0')
check "the shortcut starts Tarvos.exe" grep -qi 'Programs\\Tarvos\\Tarvos.exe' <<<"$shortcut_text"
check "the shortcut passes --from-menu" grep -q -- '--from-menu' <<<"$shortcut_text"

# Every key, as exact text.
exe_reg=${install_dir_win//\\/\\\\}'\\Tarvos.exe'
command_reg="\"\\\"$exe_reg\\\" --from-menu \\\"%1\\\"\""
expect_key() { # expect_key KEY TEXT: the key holds exactly TEXT (its subkeys included)
  local got
  got=$(exported "$1")
  if [ "$got" = "$(printf 'Windows Registry Editor Version 5.00\n\n%s' "$2")" ]; then pass; else
    fail "the key $1 holds:"
    echo "$got"
    echo "--- instead of:"
    printf '%s\n' "$2"
  fi
}
classes='HKEY_CURRENT_USER\Software\Classes'
expect_key 'HKCU\Software\Classes\Tarvos.SnesRom' "[$classes\\Tarvos.SnesRom]
@=\"SNES ROM\"

[$classes\\Tarvos.SnesRom\\DefaultIcon]
@=\"$exe_reg,0\"

[$classes\\Tarvos.SnesRom\\shell]

[$classes\\Tarvos.SnesRom\\shell\\open]

[$classes\\Tarvos.SnesRom\\shell\\open\\command]
@=$command_reg"
expect_key 'HKCU\Software\Classes\Applications\Tarvos.exe' "[$classes\\Applications\\Tarvos.exe]
\"FriendlyAppName\"=\"Tarvos\"

[$classes\\Applications\\Tarvos.exe\\DefaultIcon]
@=\"$exe_reg,0\"

[$classes\\Applications\\Tarvos.exe\\shell]

[$classes\\Applications\\Tarvos.exe\\shell\\open]

[$classes\\Applications\\Tarvos.exe\\shell\\open\\command]
@=$command_reg

[$classes\\Applications\\Tarvos.exe\\SupportedTypes]
\".fig\"=\"\"
\".sfc\"=\"\"
\".smc\"=\"\"
\".swc\"=\"\""
for ext in .smc .sfc .swc .fig; do
  # Only offered: no default value, so the type's own program stays its default.
  expect_key "HKCU\\Software\\Classes\\$ext" "[$classes\\$ext]

[$classes\\$ext\\OpenWithProgids]
\"Tarvos.SnesRom\"=\"\""
done
size_kb=$(du -sk --apparent-size "$scratch/stage" | cut -f1)
# reg export lists a key's values by name.
expect_key 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvos' "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvos]
\"DisplayIcon\"=\"$exe_reg,0\"
\"DisplayName\"=\"Tarvos\"
\"DisplayVersion\"=\"$version\"
\"EstimatedSize\"=dword:$(printf '%08x' "$size_kb")
\"InstallLocation\"=\"${install_dir_win//\\/\\\\}\"
\"NoModify\"=dword:00000001
\"NoRepair\"=dword:00000001
\"Publisher\"=\"Tarvos\"
\"QuietUninstallString\"=\"\\\"${install_dir_win//\\/\\\\}\\\\Uninstall.exe\\\" /S\"
\"UninstallString\"=\"\\\"${install_dir_win//\\/\\\\}\\\\Uninstall.exe\\\"\""

# The installed command-line tool runs.
cli_version=$(wine "$install_dir/tarvos-cli.exe" --version 2>/dev/null | tr -d '\r')
check "the installed tarvos-cli.exe --version says tarvos-cli $version (said: $cli_version)" test "$cli_version" = "tarvos-cli $version"

# "Open with Tarvos": the association's command line, with the path of a ROM in a folder with a
# space in its name, run from the ROM's folder as the shell would.
mkdir -p "$scratch/my roms"
head -c 65536 /dev/zero | tr '\0' 'Z' >"$scratch/my roms/Space Race.sfc"
rom_win='Z:'"${scratch//\//\\}"'\my roms\Space Race.sfc'
command_line=$(exported 'HKCU\Software\Classes\Tarvos.SnesRom\shell\open\command' | sed -n 's/^@=//p')
if [[ $command_line =~ ^\"\\\"(.+)\\\"\ --from-menu\ \\\"%1\\\"\"$ ]]; then
  program=$(winepath -u "${BASH_REMATCH[1]//\\\\/\\}" 2>/dev/null)
  # The screenshot run ends the window by itself once it is up; a relative name lands in the
  # working folder. A file that cannot be added would hold the window with a message box.
  (cd "$scratch/my roms" && TARVOS_SCREENSHOT=shot.png timeout 120 wine "$program" --from-menu "$rom_win" >/dev/null 2>&1)
  status=$?
  check "Open with Tarvos ends by itself with status 0 (status $status)" test "$status" = 0
  check "Tarvos.exe works in Documents\\Tarvos" test -s "$documents/Tarvos/shot.png"
  check "nothing is written beside the ROM" test ! -e "$scratch/my roms/shot.png" -a ! -e "$scratch/my roms/tarvos.ini"
  check "the ROM's folder is remembered in Documents\\Tarvos\\tarvos.ini" \
    grep -qiF "romdir=${rom_win%\\Space Race.sfc}" "$documents/Tarvos/tarvos.ini"
else
  fail "the association's command line is not as expected: $command_line"
fi

# The silent uninstall.
working_before=$(folder_state "$documents/Tarvos")
wine "$install_dir/Uninstall.exe" /S >/dev/null 2>&1
wineserver -w
check "the working folder is untouched by the uninstall" test "$(folder_state "$documents/Tarvos")" = "$working_before"
check "of the program folder only the user's file is left" test "$(cd "$install_dir" 2>/dev/null && find . -mindepth 1)" = ./notes.txt
check "the shortcut is gone" test ! -e "$start_menu/Tarvos.lnk"
check "the uninstall entry is gone" test -z "$(exported 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvos')"
classes_after=$(exported 'HKCU\Software\Classes')
check "the classes are as before the install" test "$classes_after" = "$classes_before"
[ "$classes_after" = "$classes_before" ] || diff <(echo "$classes_before") <(echo "$classes_after")
# The program folder stays for the user's file, and so does its parent folder Programs, which the
# uninstaller removes only when empty.
rm -rf "$documents/Tarvos" "$install_dir"
rmdir "$(dirname "$install_dir")" 2>/dev/null
tree_after=$(user_tree)
check "no other file or folder is left" test "$tree_after" = "$tree_before"
[ "$tree_after" = "$tree_before" ] || diff <(echo "$tree_before") <(echo "$tree_after")

echo "installer: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
