#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test with ctest,
# in the private sound server, session bus and keyring of scripts/test-env.sh.
# The tests are switched on whatever the build folder's cache says, and a run
# in which ctest finds no test fails. Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DPELLORIA_BUILD_TESTS=ON "$@"

exec "$root/scripts/test-env.sh" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 600
