#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. The program works in the
# folder KELOMI_WORKDIR (default ~/Kelomi): its library, downloads and record live there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
workdir=${KELOMI_WORKDIR:-$HOME/Kelomi}
mkdir -p "$workdir"
cd "$workdir"
echo "kelomi: serving http://localhost:${KELOMI_PORT:-35768} from $workdir"
exec "$OLDPWD/build/kelomi" "$@"
