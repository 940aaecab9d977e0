#!/usr/bin/env bash
# The builds CI does not run whole, for a change that may upset them:
#   scripts/check-builds.sh files      compile file by file (no unity batches), into build-files/
#   scripts/check-builds.sh sanitize   AddressSanitizer, UBSan and LeakSanitizer over the whole
#                                      test run, into build-asan/
#   scripts/check-builds.sh thread     ThreadSanitizer over the whole test run, into build-tsan/
#   scripts/check-builds.sh sound address|thread [ctest arguments...]
#                                      only the tests labelled `sound` (real players, recorder,
#                                      voice) or `sanitize`, under that sanitizer, in the same
#                                      folders; builds only what they need. CI runs both.
#   scripts/check-builds.sh tidy       clang-tidy with .clang-tidy over the library and host,
#                                      into build-tidy/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-}
shift || true

# What each sanitizer is told at run time. A report fails the test that
# printed it (the executable's exit code).
sanitizer_options() {
    case $1 in
        address)
            # The leak check runs at exit of every test executable. scripts/lsan-suppressions.txt
            # names the third-party leaks it leaves out, each with its reason. strstr is not
            # intercepted: the speech-dispatcher client scans its list of voices with strstr,
            # which the interceptor's length check makes quadratic (over 30 s to make the
            # system voice). Stacks are unwound in full at every allocation, so that a leak
            # inside GLib reaches the library that asked for it and its suppression matches;
            # freed memory is filled, so that Qt's uninstrumented code reading an object we
            # freed fails at once rather than later.
            export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_strstr=0:fast_unwind_on_malloc=0:max_free_fill_size=4096:free_fill_byte=190
            export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
            export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
            ;;
        thread)
            # Every report of a run is printed (halt_on_error=0) and the executable then exits
            # with 66. scripts/tsan-suppressions.txt names what happens wholly inside the
            # uninstrumented system libraries, each with its reason. Both stacks of a lock
            # inversion, and a longer history than the default. The speech-dispatcher client
            # starts its server with fork and exec when none runs: the child only execs, so the
            # threads it cannot have do not matter (die_after_fork=0).
            export TSAN_OPTIONS=suppressions=$root/scripts/tsan-suppressions.txt:print_suppressions=0:second_deadlock_stack=1:history_size=4:halt_on_error=0:exitcode=66:die_after_fork=0
            ;;
    esac
}

build_dir_of() {
    case $1 in
        address) echo "$root/build-asan" ;;
        thread) echo "$root/build-tsan" ;;
        *)
            echo "unknown sanitizer '$1': address or thread" >&2
            exit 2
            ;;
    esac
}

case $mode in
    files)
        scripts/setup.sh
        BUILD_DIR=$root/build-files scripts/build.sh -DPELLORIA_UNITY_BUILD=OFF "$@"
        ;;
    sanitize | thread)
        sanitizer=address
        [ "$mode" = thread ] && sanitizer=thread
        sanitizer_options "$sanitizer"
        BUILD_DIR=$(build_dir_of "$sanitizer") scripts/test.sh -DPELLORIA_SANITIZE="$sanitizer" \
            -DPELLORIA_SOUND_TESTS_ONLY=OFF -DPELLORIA_BUILD_BENCH=OFF "$@"
        ;;
    sound)
        sanitizer=${1:-}
        shift || true
        build=$(build_dir_of "$sanitizer")
        scripts/setup.sh
        # The test executables hold the sound tests alone (PELLORIA_SOUND_TESTS_ONLY).
        cmake -S . -B "$build" -G Ninja -DPELLORIA_SANITIZE="$sanitizer" -DPELLORIA_SOUND_TESTS_ONLY=ON \
            -DPELLORIA_BUILD_TESTS=ON -DPELLORIA_BUILD_BENCH=OFF >/dev/null
        # The executables that hold a sound test, and the library they load.
        # (ctest names a test's command only once it is built: read its files instead.)
        targets=$(find "$build" -name CTestTestfile.cmake -exec cat {} + | awk '
            function name() { match($0, /\[=\[[^]]*\]=\]/); return substr($0, RSTART + 3, RLENGTH - 6) }
            /^add_test\(/ { split($0, part, "\""); command[name()] = part[2] }
            /^set_tests_properties\(/ && /LABELS "([^"]*;)?(sound|sanitize)(;[^"]*)?"/ { print command[name()] }' |
            xargs -r -n1 basename | sort -u)
        if [ -z "$targets" ]; then
            echo "no test is labelled sound or sanitize" >&2
            exit 1
        fi
        # shellcheck disable=SC2086
        cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target AppMedia $targets
        sanitizer_options "$sanitizer"
        status=0
        scripts/test-env.sh ctest --test-dir "$build" -L '^(sound|sanitize)$' --output-on-failure --no-tests=error \
            --parallel "$(nproc)" --timeout 900 "$@" || status=$?
        if ((status != 0)); then
            # A test stopped by its watchdog or by a crash printed every thread's stack, the
            # UI thread's last and longest; the top of it, where it stood, once more at the end.
            awk '/^Thread 1 \(/ { n = 30; print "--- the UI thread where the test stopped:" } n-- > 0' \
                "$build/Testing/Temporary/LastTest.log" 2>/dev/null || true
        fi
        exit "$status"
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
        sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
