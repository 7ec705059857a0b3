#!/usr/bin/env bash
# Installs every Debian package and npm module that building, running and testing need.
# Safe to run again: it installs only what is missing. Works as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

packages=(
  build-essential cmake pkg-config git ca-certificates openssl curl python3 ccache
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libcpp-httplib-dev
  libspdlog-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev libqrencode-dev
  clang libclang-rt-14-dev
  chromium zbar-tools
  dpkg-dev lintian desktop-file-utils
)
# Node.js comes from Debian unless a newer one is already on the machine.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# Native npm modules are built against the Node headers of the machine.
[ -f /usr/include/node/node.h ] || [ -f "$(dirname "$(dirname "$(command -v node || echo /usr/bin/node)")")/include/node/node.h" ] ||
  packages+=(libnode-dev)

install_missing setup "${packages[@]}"

# npm modules of the browser and compatibility tests, installed into tests/node.
if [ -f tests/node/package.json ]; then
  scripts/npm-install.sh
fi
echo "setup: done"
