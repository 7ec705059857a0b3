#!/bin/sh
# Runs a program of the Windows build under Wine, headless and quiet, for the build's
# generated steps and for ctest: wine-run.sh PROGRAM [ARGUMENTS...]
# Wine starts its desktop process (explorer.exe /desktop) for the first program that needs
# it, and that process keeps the program's descriptors as long as it lives. The program's
# output therefore goes through a file, so the desktop never holds the caller's pipe open
# (ctest would wait for it until the test's timeout).
# Wine names files on this machine in the locale's character set: without UTF-8 a Chinese
# file name cannot be made at all.
unset DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
out=$(mktemp "${TMPDIR:-/tmp}/kelomi-wine-XXXXXX") || exit 1
wine "$@" > "$out" 2>&1 < /dev/null
status=$?
# Once in a few hundred starts on a busy machine, Wine failed to start the program at all:
# no output, a failure status, within a twentieth of a second. Every program run here
# writes something, so that case is tried once more, and says so.
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run: wine ended with status $status and no output; starting $1 once more" >&2
  wine "$@" > "$out" 2>&1 < /dev/null
  status=$?
fi
cat "$out"
rm -f "$out"
exit "$status"
