#!/usr/bin/env bash
# Runs a command in the conditions the tests need, and returns its exit code:
#     scripts/test-env.sh ctest --test-dir build -R unit.qt_audio
# The command gets a temporary HOME and XDG_RUNTIME_DIR, a PulseAudio null
# sink (an output and a microphone) and a private D-Bus session with an
# unlocked gnome-keyring. Every daemon is stopped by pid at the end and the
# temporary folders are removed, whatever the outcome. scripts/test.sh runs
# ctest in it; CI runs the sanitizer builds' sound tests in it too.
set -euo pipefail
if (($# == 0)); then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelloria-test.XXXXXX")
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_CURRENT_DESKTOP DESKTOP_SESSION
# The system voice's tests start their own speech-dispatcher on the socket in
# XDG_RUNTIME_DIR (stopped below by its pid file), never the desktop's.
unset SPEECHD_ADDRESS SPEECHD_CMD
# The tests talk to the loopback only (fake backend, narration servers). A
# proxy of the machine's (a build sandbox's, say) would carry their requests
# away: GStreamer's HTTP source takes http_proxy as it stands, without
# no_proxy, so a streamed narration on 127.0.0.1 waited on the proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

pids=()

# A pid counts as running until it exits; a zombie left to an init that has
# not reaped it yet has exited.
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

cleanup() {
    local status=$?
    # Daemons that write their own pid files: PulseAudio, and speech-dispatcher
    # when a text-to-speech test has started it.
    for file in "$XDG_RUNTIME_DIR/pulse/pid" \
                "$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid"; do
        if [ -f "$file" ]; then pids+=("$(cat "$file")"); fi
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Up to 5 s for a clean exit, then force (speech-dispatcher may ignore TERM).
    for _ in $(seq 50); do
        local left=0
        for pid in "${pids[@]}"; do if running "$pid"; then left=1; fi; done
        [ "$left" -eq 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do
        if running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    done
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Sound: a null sink, and its monitor remapped as a microphone.
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=dummy_out" \
    --load="module-remap-source source_name=dummy_mic master=dummy_out.monitor" \
    >/dev/null 2>&1 || true
if pactl list short sinks 2>/dev/null | grep -q dummy_out; then
    echo "PulseAudio null sink started (pid $(cat "$XDG_RUNTIME_DIR/pulse/pid"))"
    export PELLORIA_TEST_AUDIO=1
else
    echo "warning: PulseAudio did not start; audio tests will skip"
fi

# A private session bus. It activates no services, so nothing can start behind
# our back (an accessibility bus, a second keyring) and outlive the run.
cat >"$scratch/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
bus_info=$(dbus-daemon --config-file="$scratch/session.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
pids+=("$(sed -n 2p <<<"$bus_info")")

# The secret service: gnome-keyring with a login keyring unlocked by a password
# (an empty one is refused), run in the foreground so that its pid is ours.
printf ci-password | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
pids+=("$!")
secrets_ready=0
for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        secrets_ready=1
        break
    fi
    sleep 0.1
done
if [ "$secrets_ready" -eq 1 ]; then
    echo "gnome-keyring secret service started (pid ${pids[-1]})"
    export PELLORIA_TEST_SECRET_SERVICE=1
else
    echo "warning: gnome-keyring did not start; secure-store tests will skip"
fi

# The command's own status is ours (cleanup keeps it).
set +e
"$@"
