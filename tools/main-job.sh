#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the main job: audio through the
# product's processing.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
for step in tools/main-job.d/*.sh; do
    [ -e "$step" ] || continue
    bash "$step"
done
