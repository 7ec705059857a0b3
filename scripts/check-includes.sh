#!/usr/bin/env bash
# Checks which way the product folders include one another: a folder includes only itself and
# the folders below it (core, storage, weibo, download, page, app, from the ground up), and of
# another folder only its public header, named after the folder. Lists every include that
# breaks a rule and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
floors=(core storage weibo download page app)
bad=0
for i in "${!floors[@]}"; do
  dir=${floors[$i]}
  below=" ${floors[*]:0:$i} "
  while IFS= read -r hit; do
    file=${hit%%:*}
    header=${hit#*#include \"}
    header=${header%%\"*}
    folder=${header%%/*}
    [ "$folder" = "$header" ] && continue  # a generated header of the build folder
    [ "$folder" = "$dir" ] && continue
    if [[ "$below" != *" $folder "* ]]; then
      echo "$file includes $header: $folder is not below $dir" >&2
      bad=1
    elif [ "$header" != "$folder/$folder.h" ]; then
      echo "$file includes $header: the private header of $folder" >&2
      bad=1
    fi
  done < <(grep -H '^#include "' "$dir"/*.cpp "$dir"/*.h 2>/dev/null || true)
done
[ $bad = 0 ] && echo "includes: every folder includes only the public headers of the folders below it"
exit $bad
