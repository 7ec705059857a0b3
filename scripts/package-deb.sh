#!/usr/bin/env bash
# Makes the Linux package from a built tree and checks it with lintian:
#   scripts/package-deb.sh BUILD_DIR
# writes BUILD_DIR/kelomi_<version>_amd64.deb; fails when lintian reports an error.
set -euo pipefail
build=${1:?usage: scripts/package-deb.sh BUILD_DIR}
build=$(cd "$build" && pwd)
[ -f "$build/CPackConfig.cmake" ] || { echo "package-deb: $build is not a configured Linux build" >&2; exit 1; }
command -v lintian > /dev/null || { echo "package-deb: lintian is missing (scripts/setup.sh installs it)" >&2; exit 1; }

cmake --build "$build" -j2
# CPack's own staging folder goes below the build, away from the package.
(cd "$build" && cpack --config CPackConfig.cmake -B "$build/package")
deb=$(ls "$build"/package/kelomi_*_amd64.deb)
mv -f "$deb" "$build/"
deb=$build/$(basename "$deb")
echo "package-deb: $deb ($(du -k "$deb" | cut -f1) KB)"
# lintian warns when run as root, which CI does; the checks are the same.
status=0
report=$(lintian --fail-on error --display-info "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<< "$report" || true
[ "$status" -eq 0 ] || { echo "package-deb: lintian reports an error" >&2; exit 1; }
echo "package-deb: lintian reports no error"
