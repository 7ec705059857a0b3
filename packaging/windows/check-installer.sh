#!/usr/bin/env bash
# The Windows installer under Wine, as a user would meet it:
#   check-installer.sh INSTALLER RECORDING-OPENER.exe
# installs silently into Program Files, checks the program, uninstaller and both shortcuts
# are there, starts the installed program in a fresh folder with the recording
# opener in place of the browser, fetches its page, ends it through its exit button, then
# uninstalls and checks that only the installed files went: the user's files in the program
# folder stay.
set -euo pipefail
installer=$1
opener=$2
# No menu entries on this machine for the shortcuts (winemenubuilder off).
# A UTF-8 locale, for the Chinese file names.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
unset DISPLAY
work=$(mktemp -d)
installed=""
# On the way out, a failed check leaves no installation behind to fail the next run.
cleanup() {
  if [ -n "$installed" ]; then rm -rf "$program_dir" "$menu_shortcut" "$desktop_shortcut"; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "check-installer: $*" >&2; exit 1; }
# Wine's output goes through a file: a desktop process that Wine starts on the way keeps the
# descriptors it was given, and must not hold a pipe that someone waits on.
win() { wine "$@" > "$work/wine.out" 2>&1 < /dev/null; local status=$?; tr -d '\r' < "$work/wine.out"; return $status; }
unix_path() { win winepath -u "$1"; }
windows_path() { win winepath -w "$1"; }

program_dir=$(unix_path 'C:\Program Files\Kelomi下载')
[ ! -e "$program_dir/kelomi.exe" ] || fail "an earlier installation is in $program_dir"

echo "install: $installer /S"
menu_shortcut="" desktop_shortcut=""
installed=yes
win "$installer" /S
for file in kelomi.exe uninstall.exe; do
  [ -f "$program_dir/$file" ] || fail "the installer left no $file in $program_dir"
done
menu_shortcut="$(unix_path "$(win cmd /c echo %APPDATA%)")/Microsoft/Windows/Start Menu/Programs/Kelomi下载.lnk"
desktop_shortcut="$(unix_path "$(win cmd /c echo %USERPROFILE%)\Desktop")/Kelomi下载.lnk"
[ -f "$menu_shortcut" ] || fail "no Start-menu shortcut at $menu_shortcut"
[ -f "$desktop_shortcut" ] || fail "no desktop shortcut at $desktop_shortcut"
# A shortcut holds its target and working folder as UTF-16 text; without the zero bytes
# their ASCII parts can be searched.
tr -d '\0' < "$menu_shortcut" | grep -aq 'Documents' || fail "the shortcut does not start in the documents folder"

port=$((20000 + RANDOM % 20000))
echo "start: the installed kelomi.exe on port $port in $work"
(cd "$work" && KELOMI_PORT=$port KELOMI_OPENER=$(windows_path "$opener") \
  KELOMI_TEST_OPENER_LOG="$(windows_path "$work")\\opener.log" \
  exec wine "$program_dir/kelomi.exe" > "$work/program.out" 2>&1 < /dev/null) &
program=$!
page=""
for _ in $(seq 1 150); do
  page=$(curl -s --max-time 5 -H "Host: localhost:$port" "http://127.0.0.1:$port/" || true)
  [ -n "$page" ] && break
  sleep 0.2
done
grep -q "<title>Kelomi下载V" <<< "$page" || { cat "$work/program.out" >&2; fail "the installed program served no page"; }
for _ in $(seq 1 50); do [ -s "$work/opener.log" ] && break; sleep 0.2; done
grep -q 'Kelomi-首页.html' "$work/opener.log" || fail "the program did not open its redirect file"
curl -s --max-time 5 -H "Host: localhost:$port" "http://127.0.0.1:$port/?TuiChu=%E7%A1%AE%E5%AE%9A" > /dev/null || true
for _ in $(seq 1 100); do kill -0 "$program" 2> /dev/null || break; sleep 0.2; done
if kill -0 "$program" 2> /dev/null; then kill "$program"; fail "the program did not end through its exit button"; fi
wait "$program" || fail "the program ended with status $?"
[ -f "$work/Kelomi库.db" ] || fail "the program wrote no library into its working folder"

echo "uninstall"
mkdir -p "$program_dir/下载图"
echo kept > "$program_dir/下载图/keep.txt"
win "$program_dir/uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once: wait until it is done.
for _ in $(seq 1 150); do [ ! -e "$program_dir/uninstall.exe" ] && break; sleep 0.2; done
for file in kelomi.exe uninstall.exe; do
  [ ! -e "$program_dir/$file" ] || fail "the uninstaller left $file"
done
[ ! -e "$menu_shortcut" ] && [ ! -e "$desktop_shortcut" ] || fail "the uninstaller left a shortcut"
[ "$(cat "$program_dir/下载图/keep.txt" 2> /dev/null)" = kept ] || fail "the uninstaller removed the user's files"
echo "check-installer: installed, started, served the page, uninstalled"
