#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $FUZZ_DIR) and
# runs each on its corpus for the given number of seconds (default 600).
# New inputs go to build-fuzz/corpus; the checked-in corpus is only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
dir=${FUZZ_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DPELLORIA_FUZZ=ON \
    -DPELLORIA_BUILD_TESTS=OFF -DPELLORIA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzz_records --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
mkdir -p "$dir/corpus"
"$dir/fuzz/fuzz_records" -dict="$root/fuzz/records.dict" -max_total_time="$seconds" -print_final_stats=1 \
    "$dir/corpus" "$root/fuzz/corpus" 2>&1 | tail -n 12
