#!/usr/bin/env bash
# The builds CI does not run, for a change that may upset them:
#   scripts/check-builds.sh files      compile file by file (no unity batches), into build-files/
#   scripts/check-builds.sh sanitize   AddressSanitizer, UBSan and LeakSanitizer over the whole
#                                      test run, into build-asan/
#   scripts/check-builds.sh tidy       clang-tidy with .clang-tidy over the library and host,
#                                      into build-tidy/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-}
shift || true
case $mode in
    files)
        scripts/setup.sh
        BUILD_DIR=$root/build-files scripts/build.sh -DPELLORIA_UNITY_BUILD=OFF "$@"
        ;;
    sanitize)
        # The leak check runs at exit of every test executable; a report fails the test.
        # scripts/lsan-suppressions.txt names the third-party leaks it leaves out, each
        # with its reason. strstr is not intercepted: the speech-dispatcher client scans
        # its list of voices with strstr, which the interceptor's length check makes
        # quadratic (over 30 s to make the system voice).
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_strstr=0
        export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        BUILD_DIR=$root/build-asan scripts/test.sh -DPELLORIA_SANITIZE=ON -DPELLORIA_BUILD_BENCH=OFF "$@"
        ;;
    tidy)
        scripts/setup.sh clang-tidy
        cmake -S . -B build-tidy -G Ninja -DPELLORIA_UNITY_BUILD=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
            -DPELLORIA_BUILD_TESTS=OFF -DPELLORIA_BUILD_BENCH=OFF >/dev/null
        # Generated sources (moc, resources) first, so that every include resolves.
        cmake --build build-tidy --target App_autogen Pelloria_autogen >/dev/null
        # clang does not know GCC's -fcoroutines (it has coroutines in C++20 anyway).
        sed -i 's/ -fcoroutines//g' build-tidy/compile_commands.json
        run-clang-tidy -quiet -p build-tidy "$root/(src|host)/" 2>/dev/null | grep -E '^/.*(warning|error):' | sort -u
        ;;
    *)
        sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
