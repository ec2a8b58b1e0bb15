#!/usr/bin/env bash
# Installs the BUS plug-in for the current user (~/.lv2, ~/.vst3) and renders
# a generated test signal through the installed VST3 and LV2 bundles with the
# render host, printing the reported latency and the rendering speed.
set -euo pipefail
cd "$(dirname "$0")/../.."

artefacts=build/bus/plugin/rezazu_bus_plugin_artefacts/${BUILD_TYPE:-Release}
host=build/tools/render-host/rezazu_render_host_artefacts/${BUILD_TYPE:-Release}/rezazu_render_host
if [ ! -x "$host" ] || [ ! -d "$artefacts/VST3/RaruveVed.vst3" ]; then
    cmake --build build -j "${JOBS:-$(nproc)}" --target rezazu_bus_plugin_All rezazu_render_host
fi

mkdir -p "$HOME/.lv2" "$HOME/.vst3"
rm -rf "$HOME/.lv2/RaruveVed.lv2" "$HOME/.vst3/RaruveVed.vst3"
cp -r "$artefacts/LV2/RaruveVed.lv2" "$HOME/.lv2/"
cp -r "$artefacts/VST3/RaruveVed.vst3" "$HOME/.vst3/"
echo "installed: $HOME/.lv2/RaruveVed.lv2 and $HOME/.vst3/RaruveVed.vst3"

out=build/render-out
mkdir -p "$out"
for bundle in "$HOME/.vst3/RaruveVed.vst3" "$HOME/.lv2/RaruveVed.lv2"; do
    name=$(basename "$bundle")
    echo "== rendering 10 s of test signal at 48 kHz through $name (factory settings, HIGH bounce quality, offline)"
    "$host" --plugin "$bundle" --generate 10 --rate 48000 --block 512 --offline \
        --output "$out/bus-${name%%.*}-${name##*.}.wav" --check-bounded 8
done
