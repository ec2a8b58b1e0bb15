#!/usr/bin/env bash
# Copies the embedded typefaces from their Debian packages into resources/fonts
# (see resources/fonts/README.md). Needs fonts-roboto-unhinted,
# fonts-jetbrains-mono and fonts-bebas-neue; the build itself needs none of them.
set -euo pipefail
cd "$(dirname "$0")/../.."
roboto=/usr/share/fonts/truetype/roboto/unhinted
mono=/usr/share/fonts/truetype/jetbrains-mono
install -m 0644 /usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf \
    /usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf \
    "$roboto/RobotoTTF/Roboto-Regular.ttf" "$roboto/RobotoTTF/Roboto-Bold.ttf" \
    "$mono/JetBrainsMono-Regular.ttf" "$mono/JetBrainsMono-Bold.ttf" \
    resources/fonts/
echo "copied into resources/fonts"
