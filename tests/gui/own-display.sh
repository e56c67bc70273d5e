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

# Waits (with a cap that only ends a hung start) until the command succeeds or the process ends. Builtins
# only: a start then forks nothing while it waits, and a machine running many tests side by side feels it.
mkfifo "$folder/never"
exec {never}<>"$folder/never"
wait_for() {
    local process=$1
    shift
    for _ in {1..1200}; do
        "$@" && return 0
        kill -0 "$process" 2>/dev/null || return 1
        read -r -t 0.05 -u "$never" _
    done
    return 1
}

# No GLX: the program draws without OpenGL, and the server starts in half the time without its GL libraries.
# No reset: when its last client leaves at the end, the server would compile its keymap again only to be stopped.
# The file exists before the server's shell opens it, so that the first look finds it.
: >"$folder/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -extension GLX -noreset 3>"$folder/display" \
    2>"$folder/server.log" &
server=$!
# The server writes its display number, then the line's end, once it accepts clients.
display=""
display_written() { read -r display <"$folder/display"; }
if ! wait_for "$server" display_written; then
    echo "own-display: the X server did not start" >&2
    cat "$folder/server.log" >&2
    exit 1
fi
export DISPLAY=":$display"

if [ "${TARNIL_TEST_WINDOW_MANAGER:-openbox}" != none ]; then
    if ! command -v openbox >/dev/null; then
        echo "own-display: openbox is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
    # openbox runs its start-up command once it manages the screen.
    openbox --sm-disable --startup "touch $folder/managing" >"$folder/manager.log" 2>&1 &
    manager=$!
    if ! wait_for "$manager" test -e "$folder/managing"; then
        echo "own-display: openbox did not start" >&2
        cat "$folder/manager.log" >&2
        exit 1
    fi
    # A test can hold the manager back, as a busy machine does.
    export TARNIL_TEST_WINDOW_MANAGER_PID=$manager
fi
exec {never}>&-

"$@"
