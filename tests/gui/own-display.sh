#!/usr/bin/env bash
# Runs one test process on an X display of its own, so that windows of tests
# running side by side never share keyboard focus, the pointer or stacking.
# A window manager (openbox) runs on it as on every desktop, so that a window
# that takes the focus or maps where the program did not expect shows in the
# tests; TARNIL_TEST_WINDOW_MANAGER=none leaves it out.
set -u
folder=$(mktemp -d)
server=""
manager=""
finish() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$folder"
}
trap finish EXIT

# The server writes its display number, and openbox's start-up command a line, into one pipe: each is
# awaited by reading it, with a cap that only ends a hung start, and ends early if the process died.
mkfifo "$folder/ready"
exec {ready}<>"$folder/ready"
line=""
await_line() {
    local process=$1 part
    line=""
    for _ in {1..600}; do
        # A read that times out keeps what came of the line so far (the server writes its number and the
        # line's end apart).
        if read -r -t 0.1 -u "$ready" part; then
            line+=$part
            return 0
        fi
        line+=$part
        kill -0 "$process" 2>/dev/null || return 1
    done
    return 1
}

# No GLX: the program draws without OpenGL, and the server starts in half the time without its GL libraries.
Xvfb -displayfd "$ready" -screen 0 1280x1024x24 -nolisten tcp -extension GLX 2>"$folder/server.log" &
server=$!
if ! await_line "$server"; then
    echo "own-display: the X server did not start" >&2
    cat "$folder/server.log" >&2
    exit 1
fi
export DISPLAY=":$line"

if [ "${TARNIL_TEST_WINDOW_MANAGER:-openbox}" != none ]; then
    if ! command -v openbox >/dev/null; then
        echo "own-display: openbox is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
    # openbox runs its start-up command once it manages the screen.
    openbox --sm-disable --startup "sh -c 'echo managing >$folder/ready'" >"$folder/manager.log" 2>&1 &
    manager=$!
    if ! await_line "$manager"; then
        echo "own-display: openbox did not start" >&2
        cat "$folder/manager.log" >&2
        exit 1
    fi
fi
exec {ready}>&-

"$@"
