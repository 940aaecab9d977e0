#!/usr/bin/env bash
# Installs what is needed, builds and starts Pelloria (demonstration mode unless
# PELLORIA_API_BASE_URL is passed to cmake, e.g. scripts/run.sh -DPELLORIA_API_BASE_URL=https://...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DPELLORIA_BUILD_TESTS=OFF -DPELLORIA_BUILD_BENCH=OFF "$@"
exec "${BUILD_DIR:-$root/build}/host/Pelloria"
