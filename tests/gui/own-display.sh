#!/usr/bin/env bash
# Runs one test process on an X display of its own, so that windows of tests
# running side by side never share keyboard focus, the pointer or stacking.
set -u
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>"$folder/server.log" &
server=$!
# The server writes its display number once it accepts clients; the cap only ends a hung start.
for _ in $(seq 1 1200); do
    [ "$(wc -l <"$folder/display")" -ge 1 ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$folder/server.log" >&2
        exit 1
    fi
    sleep 0.05
done
if [ "$(wc -l <"$folder/display")" -lt 1 ]; then
    echo "own-display: the X server did not start" >&2
    kill "$server" 2>/dev/null
    exit 1
fi
DISPLAY=":$(head -n 1 "$folder/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
