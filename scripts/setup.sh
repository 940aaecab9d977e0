#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Safe to run again: apt skips what is already installed. Extra package names
# given as arguments are installed too (CI asks for the clang tools).
set -euo pipefail

packages=(
    g++ cmake ninja-build zlib1g-dev pkgconf
    libwebrtc-audio-processing-dev libpulse-dev
    qt6-base-dev qt6-multimedia-dev qt6-websockets-dev
    qt6-image-formats-plugins
    qtkeychain-qt6-dev qcoro-qt6-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    pulseaudio pulseaudio-utils
    speech-dispatcher speech-dispatcher-espeak-ng espeak-ng libspeechd-dev
    gnome-keyring libsecret-1-0 dbus dbus-x11
    fonts-noto-cjk fonts-noto-color-emoji fonts-smiley-sans
    xvfb xauth
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
