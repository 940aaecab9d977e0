#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test with ctest.
# The run gets a temporary HOME and XDG_RUNTIME_DIR, a PulseAudio null sink (an
# output and a microphone) and a private D-Bus session with an unlocked
# gnome-keyring; all of them are stopped by pid at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$@"

scratch=$(mktemp -d)
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -f "$XDG_RUNTIME_DIR/pulse/pid" ]; then
        kill "$(cat "$XDG_RUNTIME_DIR/pulse/pid")" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Sound: a null sink, and its monitor remapped as a microphone.
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=dummy_out" \
    --load="module-remap-source source_name=dummy_mic master=dummy_out.monitor" \
    >/dev/null 2>&1 || echo "warning: pulseaudio did not start; audio tests will skip"

# Secret service: a private session bus with an unlocked keyring.
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
keyring_out=$(printf ci-password | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null || true)
eval "$(printf '%s\n' "$keyring_out" | sed -n 's/^\(GNOME_KEYRING_[A-Z_]*\)=\(.*\)$/export \1="\2"/p')"
[ -n "${GNOME_KEYRING_PID:-}" ] && pids+=("$GNOME_KEYRING_PID")
export PELLORIA_TEST_SECRET_SERVICE=1

ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure --parallel "$(nproc)" --timeout 600
