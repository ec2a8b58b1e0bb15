#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the render host need.
# Safe to run again; does nothing when everything is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source libeigen3-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fontconfig-config lv2-dev sordi lilv-utils libebur128-dev
    fonts-roboto-unhinted
    xvfb xauth openbox libsimde-dev libx11-dev libxcb1-dev libx11-xcb1 libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
