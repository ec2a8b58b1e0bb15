#!/usr/bin/env bash
# Installs the PRE plug-in for the current user beside the BUS (~/.lv2,
# ~/.vst3) and renders a generated test signal through the installed VST3 and
# LV2 bundles in every character with the render host, printing the reported
# latency and the rendering speed.
set -euo pipefail
cd "$(dirname "$0")/../.."

. tools/common/install-plugin.sh
install_plugin pre DadiroZir

out=build/render-out
mkdir -p "$out"
for bundle in "$HOME/.vst3/DadiroZir.vst3" "$HOME/.lv2/DadiroZir.lv2"; do
    name=$(basename "$bundle")
    for model in 12 TR GR P1 73 25 RED 4K; do
        echo "== rendering 4 s of test signal at 48 kHz through $name, character $model (NORMAL, real-time mode)"
        "$host" --plugin "$bundle" --generate 4 --rate 48000 --block 512 --realtime --set model="$model" \
            --output "$out/pre-${name%%.*}-${name##*.}-$model.wav" --check-bounded 8 \
            | grep -E '^(plugin|latency|prepare|speed|output peak):'
    done
done
