#!/usr/bin/env bash
# Renders a short generated test signal at 44.1 kHz through one NORMAL (48 kHz)
# and one HIGH (96 kHz) model with the model host; fails on any error or
# non-finite output.
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=build/tools/render-model/render-model
out=build/render-model
mkdir -p "$out"
"$tool" --model Api512Normal48.nam --generate 2 --rate 44100 --block 512 --out "$out/api512-normal-44k1.wav"
"$tool" --model RozuraZurApi512Atomic96A2.nam --generate 2 --rate 44100 --block 512 --out "$out/api512-high-44k1.wav"
