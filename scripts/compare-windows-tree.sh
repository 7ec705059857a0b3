#!/usr/bin/env bash
# Downloads the fixture account from the fake service with the Linux program and with the
# Windows program (under Wine), through the same end-to-end test, and compares the two
# folder trees file by file: names, bytes and layout must be the same.
#   scripts/compare-windows-tree.sh [LINUX_BUILD] [WINDOWS_BUILD]      (build, build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build}
windows=${2:-build-windows}
test=DownloadEndToEnd.FixtureAccountThroughThePageAndTheFakeService
trees=$(mktemp -d)
trap 'rm -rf "$trees"' EXIT

KELOMI_E2E_TREE_COPY="$trees/linux" "$linux/tests/e2e/download_e2e_test" --gtest_filter="$test" > "$trees/linux.log" 2>&1 ||
  { cat "$trees/linux.log"; exit 1; }
KELOMI_E2E_TREE_COPY="$trees/windows" cmake/wine-run.sh "$windows/tests/e2e/download_e2e_test.exe" --gtest_filter="$test" \
  > "$trees/windows.log" 2>&1 || { cat "$trees/windows.log"; exit 1; }
[ -n "$(ls -A "$trees/linux")" ] || { echo "compare-windows-tree: the Linux program downloaded nothing"; exit 1; }
# The post texts name the post's address, with the port that the fake service had in that run.
find "$trees/linux" "$trees/windows" -name '*.txt' -exec sed -i -E 's/\.localhost:[0-9]+\//.localhost:PORT\//g' {} +
diff -r "$trees/linux" "$trees/windows"
echo "compare-windows-tree: $(find "$trees/linux" -type f | wc -l) files, the same from both programs"
