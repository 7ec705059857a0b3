#!/usr/bin/env bash
# Checks that every C++ source and header of the repository is formatted as .clang-format says
# (Debian's clang-format); lists the files that are not and fails. With --fix, formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
install_missing check-format clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
