#!/usr/bin/env bash
# Installs what is needed, builds and starts Pelloria (demonstration mode unless
# PELLORIA_API_BASE_URL is passed to cmake, e.g. scripts/run.sh -DPELLORIA_API_BASE_URL=https://...).
# Builds the application alone, without tests and benchmarks, into a folder of
# its own, build-run/ (or $BUILD_DIR): build/ stays scripts/test.sh's, with its
# tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build-run}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DPELLORIA_BUILD_TESTS=OFF -DPELLORIA_BUILD_BENCH=OFF "$@"
exec "$BUILD_DIR/host/Pelloria"
