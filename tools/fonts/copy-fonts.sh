#!/usr/bin/env bash
# Copies the embedded typefaces from their Debian packages into resources/fonts
# (see resources/fonts/README.md). Needs fonts-roboto-unhinted and
# fonts-jetbrains-mono; the build itself needs neither.
set -euo pipefail
cd "$(dirname "$0")/../.."
roboto=/usr/share/fonts/truetype/roboto/unhinted
mono=/usr/share/fonts/truetype/jetbrains-mono
install -m 0644 "$roboto/RobotoCondensed-Regular.ttf" "$roboto/RobotoCondensed-Bold.ttf" \
    "$roboto/RobotoTTF/Roboto-Regular.ttf" "$roboto/RobotoTTF/Roboto-Bold.ttf" \
    "$mono/JetBrainsMono-Regular.ttf" "$mono/JetBrainsMono-Bold.ttf" \
    resources/fonts/
echo "copied into resources/fonts"
