#!/usr/bin/env bash
# What CI runs: the formatter over the files changed since the tree was
# formatted, the other configurations kept alive (the release build with a
# backend address, the fuzz targets on their corpus for a short while), the
# tests labelled `sound` again under AddressSanitizer and under
# ThreadSanitizer (scripts/check-builds.sh sound), and last the whole test run
# (scripts/test.sh), whose ctest summary closes the output. Any stage that
# fails ends the run with its failure, its own ctest summary last (a sound
# stage adds after it where a stopped test's UI thread stood).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" clang clang-format
started=$SECONDS
stage() { printf '\n== %s (%ds)\n' "$1" $((SECONDS - started)); }

stage "format"
scripts/format.sh --check

stage "configuration with a backend address"
BUILD_DIR=$root/build-backend scripts/build.sh -DPELLORIA_BUILD_TESTS=OFF -DPELLORIA_BUILD_BENCH=OFF \
    -DPELLORIA_API_BASE_URL=https://api.example.invalid

stage "fuzz targets"
scripts/fuzz.sh 20

stage "sound tests under AddressSanitizer and UBSan"
scripts/check-builds.sh sound address

stage "sound tests under ThreadSanitizer"
scripts/check-builds.sh sound thread

stage "tests"
exec scripts/test.sh
