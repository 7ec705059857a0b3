#!/usr/bin/env bash
# Installs the npm modules of the compatibility and browser tests into tests/node, exactly as
# tests/node/package-lock.json pins them. Needs no network but the npm registry: native modules
# (@journeyapps/sqlcipher builds its own SQLCipher) are compiled by node-gyp against the Node
# headers already on the machine (/usr/include/node) instead of downloaded ones. Does nothing
# when node_modules already matches the lock and every module loads.
set -euo pipefail
cd "$(dirname "$0")/../tests/node"

stamp=node_modules/.kelomi-installed
want=$({ cat package.json package-lock.json; node --version; } | sha256sum | cut -d' ' -f1)

modules_load() {
  node -e 'for (const d of Object.keys(require("./package.json").dependencies || {})) require(d);'
}

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && modules_load 2>/dev/null; then
  echo "npm-install: tests/node is up to date"
  exit 0
fi

# The prefix whose include/node holds node.h: Debian's /usr, else the running node's own.
nodedir=
for dir in /usr "$(dirname "$(dirname "$(command -v node)")")"; do
  if [ -f "$dir/include/node/node.h" ]; then
    nodedir=$dir
    break
  fi
done
if [ -z "$nodedir" ]; then
  echo "npm-install: no Node headers (include/node/node.h) on this machine" >&2
  exit 1
fi

export npm_config_nodedir="$nodedir"
export npm_config_build_from_source=true
npm ci --no-audit --no-fund
if ! modules_load; then
  echo "npm-install: a module of tests/node does not load after the install" >&2
  exit 1
fi
echo "$want" > "$stamp"
echo "npm-install: tests/node installed"
