#!/usr/bin/env bash
# Installs the BUS plug-in for the current user (~/.lv2, ~/.vst3) and renders
# a generated test signal through the installed VST3 and LV2 bundles with the
# render host, printing the reported latency and the rendering speed.
set -euo pipefail
cd "$(dirname "$0")/../.."

. tools/common/install-plugin.sh
install_plugin bus RaruveVed

out=build/render-out
mkdir -p "$out"
for bundle in "$HOME/.vst3/RaruveVed.vst3" "$HOME/.lv2/RaruveVed.lv2"; do
    name=$(basename "$bundle")
    echo "== rendering 10 s of test signal at 48 kHz through $name (factory settings, HIGH bounce quality, offline)"
    "$host" --plugin "$bundle" --generate 10 --rate 48000 --block 512 --offline \
        --output "$out/bus-${name%%.*}-${name##*.}.wav" --check-bounded 8
done
