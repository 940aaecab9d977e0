#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $FUZZ_DIR) and
# runs each on its corpus; the given number of seconds (default 600) is
# shared between the targets. Each input must finish within FUZZ_TIMEOUT
# seconds (default 10) and the process stay under FUZZ_RSS_MB MiB (default
# 2048), or the run fails: a reader that grows slow or large on hostile
# input is a finding like a crash. New inputs go to build-fuzz/<corpus>,
# findings to build-fuzz/findings; the checked-in corpus is only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
dir=${FUZZ_DIR:-$root/build-fuzz}
timeout=${FUZZ_TIMEOUT:-10}
rss=${FUZZ_RSS_MB:-2048}
# target:checked-in corpus folder under fuzz/
targets=(fuzz_records:corpus fuzz_salvage:corpus_salvage)
each=$((seconds / ${#targets[@]}))
((each > 0)) || each=1
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DPELLORIA_FUZZ=ON \
    -DPELLORIA_BUILD_TESTS=OFF -DPELLORIA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target "${targets[@]%%:*}" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
for entry in "${targets[@]}"; do
    name=${entry%%:*}
    corpus=${entry#*:}
    mkdir -p "$dir/$corpus" "$dir/findings"
    echo "== $name (${each}s)"
    "$dir/fuzz/$name" -dict="$root/fuzz/records.dict" -max_total_time="$each" -timeout="$timeout" \
        -rss_limit_mb="$rss" -artifact_prefix="$dir/findings/" -print_final_stats=1 \
        "$dir/$corpus" "$root/fuzz/$corpus" 2>&1 | tail -n 12
done
