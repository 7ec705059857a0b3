#!/usr/bin/env bash
# Download benchmarks: peak memory of a large download against the idle program, one media
# transfer against curl, the whole fixture download against the pauses it asks for, the
# requests and seconds of an update and of a resume, and the pass that finds 10,000 saved posts.
# Every download must save something: one that saves nothing ends the run with its message.
# Usage: bench/download/run.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
bin=$build/bench/download/download_bench
[ -x "$bin" ] || { echo "build the target download_bench in $build first" >&2; exit 1; }

coproc SERVE { "$bin" serve; }
read -r port ca <&"${SERVE[0]}"
trap 'exec {SERVE[1]}>&-; wait' EXIT

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }

# The peak resident memory of one client run; the run's own failure ends the benchmark.
peak_kb() {
  local report
  report=$(mktemp)
  /usr/bin/time -v -o "$report" "$@" >/dev/null || { rm -f "$report"; echo "failed: $*" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ {print $2}' "$report"
  rm -f "$report"
}

echo "== peak resident memory (kB), 200 MB video + twenty 2 MB pictures, pauses skipped"
idle=$(peak_kb "$bin" idle "$port" "$ca")
busy=$(peak_kb "$bin" download "$port" "$ca" 9000000001 none)
"$bin" download "$port" "$ca" 9000000001 none | grep '^download '
awk -v i="$idle" -v b="$busy" 'BEGIN {printf "idle %d kB, download %d kB, difference %.1f MB (limit 10 MB)\n", i, b, (b - i) / 1024}'

echo "== peak resident memory (kB), one 200 MB timeline answer without a length, read to its 64 MB cap (limit: 150 MB above idle)"
huge=$(peak_kb "$bin" download "$port" "$ca" 9000000002 none)
awk -v i="$idle" -v b="$huge" 'BEGIN {printf "idle %d kB, huge page %d kB, difference %.1f MB\n", i, b, (b - i) / 1024}'
echo "== the same answer announcing its length: refused at its length, nothing read"
announced=$(peak_kb "$bin" download "$port" "$ca" 9000000004 none)
awk -v i="$idle" -v b="$announced" 'BEGIN {printf "idle %d kB, announced huge page %d kB, difference %.1f MB\n", i, b, (b - i) / 1024}'

echo "== peak resident memory (kB), one long post whose whole text answer is 50 MB"
long=$(peak_kb "$bin" download "$port" "$ca" 9000000003 none)
awk -v i="$idle" -v b="$long" 'BEGIN {printf "idle %d kB, long text %d kB, difference %.1f MB (%.2f times the answer)\n", i, b, (b - i) / 1024, (b - i) / 1024 / 50}'

echo "== one 200 MB media transfer on loopback: program vs curl -o (5 rounds, best of each)"
# A video: pictures stop at 100 MB.
url="https://f.video.weibocdn.localhost:$port/o0/one.mp4"
out=$(mktemp -d)
progs=(); curls=()
for round in 1 2 3 4 5; do
  p=$("$bin" fetch "$port" "$ca" "$url" | awk '/^fetch seconds / {print $3}')
  [ -n "$p" ] || { echo "the program's transfer gave no figures" >&2; exit 1; }
  # curl's own measure of the transfer, connection and TLS included, as the program's is.
  c=$(curl -s --cacert "$ca" --resolve "f.video.weibocdn.localhost:$port:127.0.0.1" -o "$out/one.mp4" -w '%{time_total}' "$url")
  echo "round $round: program $p s, curl $c s"
  progs+=("$p"); curls+=("$c")
done
rm -rf "$out"
printf '%s\n' "${progs[@]}" | sort -n | head -1 > "$out.p"
printf '%s\n' "${curls[@]}" | sort -n | head -1 > "$out.c"
awk -v p="$(cat "$out.p")" -v c="$(cat "$out.c")" 'BEGIN {printf "best: program %s s, curl %s s, ratio %.3f (limit 1.1)\n", p, c, p / c}'
rm -f "$out.p" "$out.c"

overhead() {
  local line
  line=$("$bin" download "$port" "$ca" 1669879400 real | grep '^download ')
  echo "$line"
  echo "$line" | awk '{printf "overhead ratio %.4f (limit 1.05)\n", $3 / $5}'
}
echo "== whole fixture account with real pauses, the fake as the tests run it"
overhead

# The same with Nagle's algorithm off in the fake, as a real service answers: its library
# otherwise holds the second half of every answer for a delayed acknowledgement (~40 ms).
exec {SERVE[1]}>&-
wait
trap - EXIT
coproc SERVE { "$bin" serve nodelay; }
read -r port ca <&"${SERVE[0]}"
trap 'exec {SERVE[1]}>&-; wait' EXIT
echo "== whole fixture account with real pauses, the fake without Nagle delays"
overhead

echo "== update of a ten-page account (100 posts, 200 pictures) with nothing new, pauses skipped"
"$bin" update | grep -E '^(first download|update|bytes)'
echo "== resume of the same walk stopped on page 6, pauses skipped"
"$bin" resume | grep -E '^(stopped|resume|bytes)'
echo "== the pass that finds saved posts by their links: 10,000 text files (limit: well under 1 s)"
"$bin" index | grep '^index '
