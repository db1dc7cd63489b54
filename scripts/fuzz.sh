#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs each from its seed corpus. All targets share one time budget (FUZZ_BUDGET
# seconds, default 300), split evenly; FUZZ_SECONDS sets a fixed time per target instead.
set -euo pipefail
cd "$(dirname "$0")/.."
budget=${FUZZ_BUDGET:-300}
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DQUENDA_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-sanitize=function -fsanitize=fuzzer-no-link" \
    >/dev/null
fi
cmake --build build-fuzz --target fuzzers
shopt -s nullglob
targets=()
for exe in build-fuzz/tests/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] && targets+=("$exe") # skips the build's fuzz_*_autogen folders
done
[ ${#targets[@]} -gt 0 ] || { echo "[fuzz] no fuzz targets were built"; exit 1; }
seconds=${FUZZ_SECONDS:-$((budget / ${#targets[@]}))}
[ "$seconds" -ge 10 ] || seconds=10
for exe in "${targets[@]}"; do
  name=${exe##*/fuzz_}
  corpus=$(mktemp -d)
  seeds=tests/fuzz/corpus/$name
  echo "[fuzz] $name for ${seconds}s"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  QT_QPA_PLATFORM=offscreen "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${args[@]}" 2>&1 | tail -n 15
  status=${PIPESTATUS[0]}
  rm -rf "$corpus"
  [ "$status" -eq 0 ] || { echo "[fuzz] $name failed"; exit 1; }
done
