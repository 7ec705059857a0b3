#!/usr/bin/env bash
# Page-serving benchmark: wrk (8 connections, 10 s) against the program's cached page, against
# a page rebuilt on every request (two page indexes alternating), and against nginx serving
# the same page bytes as a static file, all on loopback in one run.
#   bench/page/run.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
. scripts/lib.sh
install_missing bench wrk nginx-light curl
work=$(mktemp -d)
trap 'kill $kelomi $nginx 2>/dev/null || true; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000)); nport=$((port + 1))
printf '#!/bin/sh\n' > "$work/opener"; chmod +x "$work/opener"
(cd "$work" && KELOMI_PORT=$port KELOMI_OPENER="$work/opener" exec "$OLDPWD/$build/kelomi" 2>/dev/null) & kelomi=$!
for _ in $(seq 100); do curl -sf "http://localhost:$port/" -o "$work/page.html" && break; sleep 0.1; done
mkdir -p "$work/www"; cp "$work/page.html" "$work/www/index.html"
cat > "$work/nginx.conf" <<CONF
worker_processes 1; daemon off; pid $work/nginx.pid; error_log $work/error.log;
events { worker_connections 256; }
http { access_log off; server { listen 127.0.0.1:$nport; root $work/www; } }
CONF
nginx -c "$work/nginx.conf" & nginx=$!
sleep 0.5
cat > "$work/alternate.lua" <<'LUA'
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", "/?TiaoYe=" .. (n % 2 + 1))
end
LUA
# run <file> <label> <wrk arguments...>: prints the rate and latencies, keeps the rate in <file>.
run() {
  local out=$1; echo "== $2"; shift 2
  wrk -t2 -c8 -d10s --latency "$@" | grep -E 'Requests/sec|50%|90%|99%' | tee "$work/$out"
}
run cached "kelomi, cached page" -H "Host: localhost:$port" "http://127.0.0.1:$port/"
run rebuilt "kelomi, page rebuilt on every request" -H "Host: localhost:$port" -s "$work/alternate.lua" "http://127.0.0.1:$port/"
run nginx "nginx, the same bytes as a static file" "http://127.0.0.1:$nport/index.html"
# The closing note: serving the cached page reads no database, and should keep at least half
# of nginx's rate for the same bytes (one run; a busy machine lowers both, not equally).
rate() { awk '/Requests\/sec/ { print $2 }' "$work/$1"; }
awk -v k="$(rate cached)" -v n="$(rate nginx)" 'BEGIN {
  r = (n > 0) ? k / n : 0
  printf "== cached page: %.2f x the rate of nginx (%s)\n", r, ((r >= 0.5) ? "at least 0.5, as it should be" : "below 0.5, slower than it should be")
}'
