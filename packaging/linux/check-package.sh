#!/usr/bin/env bash
# The Linux package as a user meets it:
#   check-package.sh PACKAGE.deb RECORDING-OPENER
# unpacks it, checks what it holds (program, launcher, desktop entry, icon, docs, the
# libraries it depends on), starts the program through the desktop entry's launcher with a
# fresh home and the recording opener in place of the browser, fetches its page and ends
# it through its exit button.
set -euo pipefail
deb=$1
opener=$2
work=$(mktemp -d)
program=""
cleanup() {
  if [ -n "$program" ] && kill -0 "$program" 2> /dev/null; then kill "$program"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/kelomi usr/libexec/kelomi/start usr/share/applications/kelomi.desktop \
  usr/share/icons/hicolor/128x128/apps/kelomi.png usr/share/doc/kelomi/copyright \
  usr/share/doc/kelomi/changelog.gz usr/share/man/man1/kelomi.1.gz; do
  [ -f "$root/$file" ] || fail "the package holds no $file"
done
[ -x "$root/usr/bin/kelomi" ] && [ -x "$root/usr/libexec/kelomi/start" ] || fail "the program or its launcher is not executable"
entry=$root/usr/share/applications/kelomi.desktop
grep -qx 'Name=Kelomi下载' "$entry" || fail "the desktop entry is not named Kelomi下载"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$root$exec_line" ] || fail "the desktop entry starts $exec_line, which the package does not hold"
grep -qx 'Icon=kelomi' "$entry" || fail "the desktop entry names another icon"
if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$entry" || fail "the desktop entry is not valid"; fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libcurl4 libsqlite3-0 libssl3 libspdlog1.10 libqrencode4; do
  grep -q "$library" <<< "$depends" || fail "the package does not depend on $library: $depends"
done

home=$work/home
mkdir -p "$home"
port=$((20000 + RANDOM % 20000))
echo "start: $exec_line with HOME=$home on port $port"
HOME=$home KELOMI_PORT=$port KELOMI_OPENER=$opener KELOMI_TEST_OPENER_LOG=$work/opener.log \
  "$root$exec_line" > "$work/program.out" 2>&1 < /dev/null &
program=$!
page=""
for _ in $(seq 1 100); do
  page=$(curl -s --max-time 5 -H "Host: localhost:$port" "http://127.0.0.1:$port/" || true)
  [ -n "$page" ] && break
  sleep 0.1
done
grep -q "<title>Kelomi下载V" <<< "$page" || { cat "$work/program.out" >&2; fail "the packaged program served no page"; }
[ -f "$home/Kelomi/Kelomi库.db" ] || fail "the program did not start in ~/Kelomi"
for _ in $(seq 1 50); do [ -s "$work/opener.log" ] && break; sleep 0.1; done
grep -q 'Kelomi-首页.html' "$work/opener.log" || fail "the program did not open its page in the browser"
curl -s --max-time 5 -H "Host: localhost:$port" "http://127.0.0.1:$port/?TuiChu=%E7%A1%AE%E5%AE%9A" > /dev/null || true
for _ in $(seq 1 100); do kill -0 "$program" 2> /dev/null || break; sleep 0.1; done
kill -0 "$program" 2> /dev/null && fail "the program did not end through its exit button"
status=0
wait "$program" || status=$?
program=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "check-package: unpacked, started in ~/Kelomi, served the page, ended through its exit button"
