#!/bin/sh
# The Standalone application on a virtual X display: it starts, shows its
# editor (the screen check photographs the window and checks it), and quits
# cleanly with status 0 when asked to (SIGINT, as a terminal's Ctrl-C).
#
#   standalone-check.sh <standalone binary> <render host> <screenshot.png>
#
# Run under xvfb-run with a private HOME.
set -u
app=$1 host=$2 shot=$3

"$app" >/dev/null 2>&1 &
pid=$!

# Looked for until the editor is on the screen (a busy machine with a window
# manager can take many seconds to show it), for at most two minutes.
shown=1
for _ in $(seq 240); do
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: the Standalone ended by itself"; wait "$pid"; exit 1; }
    if "$host" --check screen --screenshot "$shot" >/tmp/standalone-check.$$ 2>&1; then
        shown=0
        break
    fi
    sleep 0.5
done
cat /tmp/standalone-check.$$; rm -f /tmp/standalone-check.$$

# Until it has quit, for at most a minute.
kill -INT "$pid"
for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the Standalone did not quit"
    kill -KILL "$pid"
    exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the Standalone quit with status $status"; exit 1; }
[ "$shown" -eq 0 ] || { echo "FAIL: no editor on the screen"; exit 1; }
echo "ok: the Standalone showed its editor and quit cleanly"
