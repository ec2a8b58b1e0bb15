#!/usr/bin/env bash
# Every embedded neural model file: load, prewarm, audio through it, speed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/tools/modeldemo/rezazu_modeldemo
