#!/usr/bin/env bash
# Installs what is missing, cross-builds the Windows program, its tests and its packages
# (warnings are errors) and runs every test under Wine:
#   scripts/test-windows.sh [ctest options...]        (build folder: KELOMI_WINDOWS_BUILD or build-windows)
# The browser tests are listed as skipped there; the installer test installs, starts and
# uninstalls the program in the Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KELOMI_WINDOWS_BUILD:-build-windows}
scripts/setup.sh  # node and the npm modules of the compatibility test
scripts/build-windows.sh "$dir" -DKELOMI_WERROR=ON
ctest --test-dir "$dir" -j2 --output-on-failure "$@"
