#!/usr/bin/env bash
# Configures and builds everything into ./build (Release unless BUILD_TYPE is set).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
# Nothing in the build needs a display; without one the tools it runs (the
# framework's LV2 file writer loads each plug-in) make no window on yours.
env -u DISPLAY -u XAUTHORITY cmake --build build -j "$jobs"
