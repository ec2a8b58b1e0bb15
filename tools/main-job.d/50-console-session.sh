#!/usr/bin/env bash
# A whole console in one host process, as a DAW plays it: a generated
# multitrack song (drums, bass, keys, voice, guitar) through one DADIRO ZIR
# per track, summed at the faders into RARUVE VED, with every PRE in the BUS's
# console and following its PRE DRIVE. Uses the bundles the two steps before
# installed; prints the latency, the rendering speed and the mix's loudness,
# and writes the mixes to build/render-out.
set -euo pipefail
cd "$(dirname "$0")/../.."

host=build/tools/render-host/rezazu_render_host_artefacts/${BUILD_TYPE:-Release}/rezazu_render_host
for bundle in "$HOME/.vst3/RaruveVed.vst3" "$HOME/.vst3/DadiroZir.vst3" "$HOME/.lv2/RaruveVed.lv2" "$HOME/.lv2/DadiroZir.lv2"; do
    if [ ! -d "$bundle" ]; then
        echo "missing $bundle: run the steps before this one (tools/main-job.sh)" >&2
        exit 1
    fi
done
if [ ! -x "$host" ]; then
    cmake --build build -j "${JOBS:-$(nproc)}" --target rezazu_render_host
fi

out=build/render-out
mkdir -p "$out"
echo "== a mix bounced offline: 5 tracks of 20 s, each through its own PRE into the BUS (VST3, BUS PRE DRIVE 6 dB)"
"$host" --session --bus "$HOME/.vst3/RaruveVed.vst3" --pre "$HOME/.vst3/DadiroZir.vst3" --tracks 5 --generate 20 \
    --rate 48000 --block 512 --offline --bus-set predrive=6 --output "$out/console-mix-vst3.wav" --check-console
echo "== the same console played in real-time mode: 8 s (LV2)"
"$host" --session --bus "$HOME/.lv2/RaruveVed.lv2" --pre "$HOME/.lv2/DadiroZir.lv2" --tracks 5 --generate 8 \
    --rate 48000 --block 256 --realtime --bus-set predrive=6 --output "$out/console-mix-lv2.wav" --check-console \
    | grep -E '^(console|latency|speed|loudness)'
echo "mixes written: $out/console-mix-vst3.wav, $out/console-mix-lv2.wav"
