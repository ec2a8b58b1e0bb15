#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs all tests (what CI runs).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
tools/install-deps.sh
installed=$(date +%s)
tools/build.sh
built=$(date +%s)
status=0
(cd build && ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900) || status=$?
done_at=$(date +%s)
echo "Times: install $((installed - start)) s, build $((built - installed)) s, tests $((done_at - built)) s, total $((done_at - start)) s"
exit $status
