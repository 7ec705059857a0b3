#!/usr/bin/env bash
# Builds and runs the storage benchmark: bench/storage/run.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
scripts/npm-install.sh >/dev/null
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target storage_bench
"$build/bench/storage/storage_bench" "$runs"
