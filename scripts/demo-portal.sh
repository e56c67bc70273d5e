# shellcheck shell=bash
# Sourced by run.sh: holders side by side share one portal emulator for the demo world. The first starts it, the
# others use it, the last to leave stops it. Each running holder keeps a shared lock on holders.lock (descriptor
# 8) from demo_portal_join until it leaves; only starting an emulator takes portal.lock (descriptor 7). The
# emulator started for the demo world is named by portal.pid. The caller sets DEMO (the demo world's folder), RUN
# (its run folder, made) and PORTAL (the emulator), and starts what it runs with 7>&- 8>&-.

# demo_portal_join: takes this holder's shared lock, then uses the emulator serving the demo world or starts one;
# the holder leaves (demo_portal_leave) when the script exits. A start that fails ends the script (status 3) with
# the reason.
demo_portal_join() {
    DEMO_PORTAL_STARTED=false
    exec 8>"$RUN/holders.lock"
    # Waits only while the last holder to leave stops the emulator.
    flock -s 8
    trap demo_portal_leave EXIT
    # An emulator found serving stays so while this holder keeps its shared lock: only starting one needs the
    # portal lock. One still seeding the world is not serving yet: the holder that started it holds that lock.
    if ! demo_portal_serving; then
        exec 7>"$RUN/portal.lock"
        flock 7
        demo_portal_serving || demo_portal_start
        exec 7>&-
    fi
    [ "$DEMO_PORTAL_STARTED" = true ] ||
        echo "Using the portal emulator already serving the demo world (pid $DEMO_PORTAL_PID)."
}

# demo_portal_leave: stops the emulator when this holder is the last to leave.
demo_portal_leave() {
    # Only the last holder to leave gets the lock whole.
    flock -n -x 8 || return 0
    demo_portal_pid || return 0
    local pid=$DEMO_PORTAL_PID
    kill -TERM "$pid" 2>/dev/null || return 0
    # The holder that started it may wait for it; another one sees it end.
    wait "$pid" 2>/dev/null || true
    while demo_portal_alive "$pid"; do demo_portal_pause; done
    rm -f "$RUN/portal.pid" "$RUN/portal.port"
}

# Sets DEMO_PORTAL_PID to the emulator serving the demo world, or fails when none does. The shell's own
# reads: a start spawns as few processes as it can.
demo_portal_pid() {
    local pid="" arguments=()
    read -r pid 2>/dev/null <"$RUN/portal.pid" || [ -n "$pid" ] || return 1
    [[ "$pid" =~ ^[1-9][0-9]*$ ]] && kill -0 "$pid" 2>/dev/null || return 1
    # Not some other process that took the number since.
    mapfile -d '' -t arguments 2>/dev/null <"/proc/$pid/cmdline" || return 1
    [[ " ${arguments[*]} " == *" serve --world $DEMO "* ]] || return 1
    DEMO_PORTAL_PID=$pid
}

# True while the process runs. A zombie has ended: whoever adopted it may take a while to reap it.
demo_portal_alive() {
    local status=""
    read -r status 2>/dev/null <"/proc/$1/stat" || return 1
    [[ "${status##*) }" != Z* ]]
}

# True when the emulator of the demo world (above) has written its port: it serves.
demo_portal_serving() {
    [ -s "$RUN/portal.port" ] && demo_portal_pid
}

# Starts the emulator and waits until it serves; sets DEMO_PORTAL_PID and DEMO_PORTAL_STARTED.
demo_portal_start() {
    rm -f "$RUN/portal.port"
    # Before the wait, which then starts no process at all.
    demo_portal_fifo || true
    # Its own session, so that closing the terminal that started it leaves the other holders their portal.
    setsid "$PORTAL" serve --world "$DEMO" --state "$DEMO/state" --robots --port-file "$RUN/portal.port" \
        </dev/null >>"$RUN/portal.log" 2>&1 7>&- 8>&- &
    local pid=$!
    echo "$pid" >"$RUN/portal.pid"
    # Ready once it has seeded the world and written its port.
    while [ ! -s "$RUN/portal.port" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            local code=0
            wait "$pid" || code=$?
            rm -f "$RUN/portal.pid"
            if [ "$code" -eq 3 ]; then
                echo "127.0.0.1:47080 is in use by another program; stop it and run ./run.sh again." >&2
            else
                echo "The portal emulator did not start (exit code $code); see $RUN/portal.log." >&2
            fi
            exit 3
        fi
        demo_portal_pause
    done
    DEMO_PORTAL_PID=$pid
    DEMO_PORTAL_STARTED=true
    echo "Portal emulator started on 127.0.0.1:47080 (log: $RUN/portal.log)."
}

# Waits 20 ms in the shell itself: a read from a fifo that nobody writes times out. A sleep would be a process
# per look. Opened for each pause, so that no descriptor of it reaches what the holder starts.
demo_portal_pause() {
    if demo_portal_fifo; then
        read -r -t 0.02 _ <>"$RUN/never" || true
    else
        # Something else by that name: a process per look, rather than a wait that never waits.
        sleep 0.02
    fi
}

# True when the fifo of the pauses is there, made if need be: once per run folder. Of two starts making it at
# once, both find it made.
demo_portal_fifo() {
    [ -p "$RUN/never" ] || mkfifo "$RUN/never" 2>/dev/null || [ -p "$RUN/never" ]
}
