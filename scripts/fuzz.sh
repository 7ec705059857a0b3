#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer) and runs each for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
# First every committed regression input of fuzz/regressions/<target>/ is replayed; then the
# target runs on a working corpus seeded from fuzz/seeds/<target>/. Crashes are written to
# build-fuzz/artifacts/<target>/; copy the interesting ones to fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_escapes fuzz_body_decoding fuzz_form_fields fuzz_post_walk fuzz_answers)

mkdir -p build-fuzz
export CC=clang CXX=clang++
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g"
cmake -S . -B build-fuzz/lib -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" > build-fuzz/lib.configure.log 2>&1 \
  || { cat build-fuzz/lib.configure.log; exit 1; }
cmake --build build-fuzz/lib -j2 --target kelomi_lib
cmake -S fuzz -B build-fuzz/targets -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELOMI_LIB_BUILD="$PWD/build-fuzz/lib" > /dev/null
cmake --build build-fuzz/targets -j2 --target "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  bin=build-fuzz/targets/$t
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    echo "== $t: replaying regressions"
    "$bin" -runs=0 fuzz/regressions/$t/* > "build-fuzz/$t.regressions.log" 2>&1 || { cat "build-fuzz/$t.regressions.log"; status=1; continue; }
  fi
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus" "build-fuzz/artifacts/$t"
  [ -d "fuzz/seeds/$t" ] && cp -n fuzz/seeds/$t/* "$corpus/" 2>/dev/null || true
  echo "== $t: fuzzing for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$t/" "$corpus" > "build-fuzz/$t.log" 2>&1; then
    tail -40 "build-fuzz/$t.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "build-fuzz/$t.log" | tail -2 || true
  fi
done
exit $status
