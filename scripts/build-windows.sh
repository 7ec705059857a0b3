#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows with MinGW-w64 into a build folder:
#   scripts/build-windows.sh [folder] [extra cmake options...]      (folder: build-windows)
# Installs the Debian packages it needs when they are missing (as root, or through sudo),
# builds the library sysroot when it is absent (scripts/windows-sysroot.sh; the folder comes
# from KELOMI_WINDOWS_SYSROOT or that script's default), readies Wine, which runs the build's
# own generated steps and later the tests, then configures with cmake/mingw-w64.cmake and
# builds. The benchmarks stay out (KELOMI_BENCH=OFF): the sysroot has no Google Benchmark.
# KELOMI_JOBS sets the build's job count (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
shift || true
jobs=${KELOMI_JOBS:-2}

. scripts/lib.sh
install_missing build-windows g++-mingw-w64-x86-64 mingw-w64-tools wine wine64 libgnutls30 nsis cmake make pkg-config curl ccache

sysroot=$(scripts/windows-sysroot.sh --print-path)
scripts/windows-sysroot.sh
export KELOMI_WINDOWS_SYSROOT=$sysroot

# Wine, headless and quiet. Debian puts no wine64 on PATH: wine picks the 64-bit loader.
# A wineserver that stays up, with its output on /dev/null, so that no wine started by the
# build or by ctest leaves a server holding their output pipes open.
unset DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
prefix=${WINEPREFIX:-$HOME/.wine}
if [ ! -f "$prefix/system.reg" ]; then
  echo "build-windows: preparing the Wine prefix $prefix"
  wineboot --init > /dev/null 2>&1
fi
wineserver -p600 > /dev/null 2>&1 || true
wine cmd /c exit > /dev/null 2>&1 || true

mkdir -p "$(dirname "$dir")"
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DKELOMI_WINDOWS_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELOMI_BENCH=OFF "$@" \
  > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$jobs"
