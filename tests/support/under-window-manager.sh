#!/bin/sh
# Runs a command on the current X display with a window manager (openbox)
# managing its windows, as on a user's desktop: a reparenting manager that
# frames every top-level window and moves the input focus itself. Exits with
# the command's status.
#
#   under-window-manager.sh <command> [arguments...]
#
# Run under xvfb-run: the manager takes over the display it is given. Its own
# files (configuration, cache) go to a scratch folder, so the user's openbox
# settings play no part and nothing is written to the home folder. The
# command sees REZAZU_WINDOW_MANAGER=openbox, so tests that need the manager
# fail instead of skipping when it is missing.
set -u
if [ -z "${DISPLAY:-}" ]; then
    echo "FAIL: no X display to manage (run under xvfb-run)"
    exit 1
fi
if ! command -v openbox >/dev/null 2>&1; then
    echo "FAIL: openbox is not installed (tools/install-deps.sh installs it)"
    exit 1
fi

scratch=$(mktemp -d) || exit 1
XDG_CONFIG_HOME=$scratch XDG_CACHE_HOME=$scratch XDG_DATA_HOME=$scratch \
    openbox --sm-disable --startup "touch '$scratch/ready'" >"$scratch/log" 2>&1 &
manager=$!

# openbox runs the startup command once it manages the display (looked for
# up to a minute: a busy machine starts it slowly).
ready=1
for _ in $(seq 1200); do
    [ -e "$scratch/ready" ] && { ready=0; break; }
    kill -0 "$manager" 2>/dev/null || break
    sleep 0.05
done

status=1
if [ "$ready" -eq 0 ]; then
    REZAZU_WINDOW_MANAGER=openbox "$@"
    status=$?
else
    echo "FAIL: openbox did not start managing the display:"
    cat "$scratch/log"
fi

kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
rm -rf "$scratch"
exit "$status"
