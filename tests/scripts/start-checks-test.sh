#!/usr/bin/env bash
# What a later ./run.sh leaves out (scripts/start-checks.sh): the package check against a make-believe
# package database, the configure step against a small CMake project that counts its configurations, and the
# build step against a small tree of sources; and how holders side by side share the portal emulator
# (scripts/demo-portal.sh), with their locks, against a stand-in emulator.
# Usage: start-checks-test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
# shellcheck source=../../scripts/start-checks.sh
source "$source_dir/scripts/start-checks.sh"
# shellcheck source=../../scripts/demo-portal.sh
source "$source_dir/scripts/demo-portal.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnil-start-checks.XXXXXX")
# A holder or a stand-in emulator still running when a check fails ends with the test.
finish() {
    # shellcheck disable=SC2046 # one pid a word
    kill $(jobs -p) 2>/dev/null || true
    # Only a stand-in of this test that still runs: a number of one that ended may be another process's now.
    local pid arguments
    if [ -f "$work/stand-in/starts" ]; then
        while read -r pid; do
            mapfile -d '' -t arguments 2>/dev/null <"/proc/$pid/cmdline" || continue
            [[ " ${arguments[*]} " != *" $work/stand-in-portal "* ]] || kill "$pid" 2>/dev/null || true
        done <"$work/stand-in/starts"
    fi
    rm -rf "$work"
}
trap finish EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

echo "== the package check"
mkdir -p "$work/dpkg/updates"
: >"$work/dpkg/status"
START_CHECKS_PACKAGE_STATE=("$work/dpkg/status" "$work/dpkg/updates")
setup=$work/setup.sh
# Waits until the file system's clock has passed the file's time, however coarse that clock is: a change made
# then is newer.
clock_past() {
    local probe=$work/clock-probe tries=0
    until : >"$probe" && [[ "$probe" -nt "$1" ]]; do
        tries=$((tries + 1))
        [ "$tries" -lt 1000000 ] || {
            fail "the clock never passed $1"
            return
        }
    done
}
# The make-believe set-up; SETUP_INSTALLS names a package it installs while it runs.
cat >"$setup" <<'EOF'
#!/usr/bin/env bash
echo ran >>"$SETUP_CALLS"
if [ -n "${SETUP_INSTALLS:-}" ]; then
    source "$SETUP_HELPERS"
    clock_past "$SETUP_STAMP.begun"
    echo "$SETUP_INSTALLS" >>"$SETUP_INSTALLS_INTO"
fi
[ ! -e "$SETUP_FAILS" ]
EOF
chmod +x "$setup"
stamp=$work/setup.stamp
{
    declare -f fail clock_past
    printf 'work=%q failures=0\n' "$work"
} >"$work/helpers.sh"
export SETUP_CALLS=$work/setup-calls SETUP_FAILS=$work/setup-fails SETUP_STAMP=$stamp
export SETUP_HELPERS=$work/helpers.sh SETUP_INSTALLS_INTO=$work/dpkg/status
# Runs the check in a subshell (a failed set-up ends it); prints whether the set-up ran.
check_packages() {
    (
        run_setup_when_changed "$stamp" "$setup" program
        echo "$START_CHECKS_SETUP_RAN"
    )
}
calls() { if [ -f "$SETUP_CALLS" ]; then wc -l <"$SETUP_CALLS"; else echo 0; fi; }
# Each row: what happens before the start, whether the set-up runs.
expect_setup() {
    local what=$1 expected=$2 before got
    before=$(calls)
    got=$(check_packages) || got=failed
    if [ "$got" != "$expected" ]; then
        fail "$what: the set-up's run was '$got', expected '$expected'"
    elif [ "$got" = true ] && [ "$(calls)" -ne $((before + 1)) ]; then
        fail "$what: the set-up was said to run but did not"
    elif [ "$got" = false ] && [ "$(calls)" -ne "$before" ]; then
        fail "$what: the set-up ran though said not to"
    fi
    if [ -e "$stamp" ]; then clock_past "$stamp"; fi
}
expect_setup "a fresh machine" true
expect_setup "a later start" false
expect_setup "another later start" false
echo "libfoo" >>"$work/dpkg/status"
expect_setup "a package installed or removed" true
expect_setup "the start after it" false
touch "$work/dpkg/updates/0001"
expect_setup "a package change half-way (dpkg's journal)" true
echo "# another package" >>"$setup"
expect_setup "the list of packages changed" true
expect_setup "the start after it" false
: >"$SETUP_FAILS"
echo "libbar" >>"$work/dpkg/status"
expect_setup "a set-up that fails" failed
[ ! -e "$stamp" ] || fail "a failed set-up left its stamp"
rm -f "$SETUP_FAILS"
expect_setup "the start after a failed set-up" true
expect_setup "the start after that" false
echo "libqux" >>"$work/dpkg/status"
SETUP_INSTALLS=libbaz expect_setup "another package installed while the set-up ran" true
expect_setup "the start after it sees that change" true
expect_setup "the start after that" false
printf 'an older kind of stamp' >"$stamp"
expect_setup "a stamp of another kind" true
expect_setup "the start after it" false
START_CHECKS_PACKAGE_STATE=("$work/dpkg/missing")
expect_setup "no package database to compare with" true
expect_setup "still none" true
START_CHECKS_PACKAGE_STATE=("$work/dpkg/status" "$work/dpkg/updates")
expect_setup "the database back" true
# Times a fraction of a second apart, within one second: the comparisons must see them.
second=1700000000
subsecond_times() {
    touch -d "@$second.3" "$work/older" && touch -d "@$second.7" "$work/newer" &&
        [[ "$work/newer" -nt "$work/older" ]] && ! [[ "$work/older" -nt "$work/newer" ]]
}
if subsecond_times; then
    touch -d "@$second.1" "$work/dpkg/status" "$work/dpkg/updates" "$setup"
    touch -d "@$second.3" "$stamp"
    expect_setup "all older than the stamp, in its second" false
    touch -d "@$second.7" "$work/dpkg/status"
    expect_setup "a package changed in the stamp's second, after it" true
else
    echo "-- this file system keeps whole seconds: the changes within a second are not checked"
fi

echo "== the configure step"
project=$work/project
mkdir -p "$project"
# Each configuration adds a line to configured.log; FAIL_CONFIGURE makes it fail.
cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(StartChecks NONE)
option(TARNIL_TESTS "tests" ON)
set(TARNIL_PORTAL_BASE "http://127.0.0.1:47080/portal" CACHE STRING "base")
file(APPEND ${CMAKE_BINARY_DIR}/configured.log "${TARNIL_PORTAL_BASE}\n")
if(EXISTS ${CMAKE_SOURCE_DIR}/FAIL_CONFIGURE)
    message(FATAL_ERROR "asked to fail")
endif()
add_custom_target(program ALL COMMAND ${CMAKE_COMMAND} -E true)
EOF
build=$work/project/build
configurations() { if [ -f "$build/configured.log" ]; then wc -l <"$build/configured.log"; else echo 0; fi; }
# Each row: what happens before the start, the options, whether it configures, the base the cache then holds.
expect_configure() {
    local what=$1 force=$2 base=$3 expected=$4 before got
    before=$(configurations)
    if ! (configure_when_needed "$force" "$project" "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARNIL_TESTS=OFF -DTARNIL_PORTAL_BASE:STRING="$base" >"$work/configure.out" 2>&1); then
        got=failed
    elif [ "$(configurations)" -gt "$before" ]; then
        got=configured
    else
        got=skipped
    fi
    if [ "$got" != "$expected" ]; then
        fail "$what: $got, expected $expected"
        cat "$work/configure.out" >&2
    elif [ "$got" != failed ] && ! grep -qxF "TARNIL_PORTAL_BASE:STRING=$base" "$build/CMakeCache.txt"; then
        fail "$what: the cache does not hold the base $base"
    fi
}
base=http://127.0.0.1:47080/portal
other=http://127.0.0.1:47081/portal
expect_configure "a fresh folder" false "$base" configured
expect_configure "a later start" false "$base" skipped
expect_configure "another later start" false "$base" skipped
expect_configure "another option" false "$other" configured
expect_configure "the start after it" false "$other" skipped
# The stamp still names the options of the last start; the cache no longer holds them.
cmake -S "$project" -B "$build" -DTARNIL_PORTAL_BASE="$base" >/dev/null
expect_configure "a configuration by hand with another option" false "$other" configured
expect_configure "asked for (the packages changed)" true "$other" configured
rm "$build/build.ninja"
expect_configure "no build file" false "$other" configured
echo "# changed" >>"$project/CMakeLists.txt"
before=$(configurations)
cmake --build "$build" >/dev/null
[ "$(configurations)" -gt "$before" ] || fail "the build step did not configure again after a build file changed"
expect_configure "the start after the build step configured again" false "$other" skipped
: >"$project/FAIL_CONFIGURE"
expect_configure "a configuration that fails" true "$other" failed
rm "$project/FAIL_CONFIGURE"
expect_configure "the start after a failed configuration" false "$other" configured
expect_configure "the start after that" false "$other" skipped

echo "== the build step"
tree=$work/tree
built=$work/built.stamp
# A build that ended well, it and the tree back-dated: what follows is newer however coarse the clock.
build_ended() {
    mark_build_begun "$built"
    mark_build_ended "$built"
    find "$tree" -exec touch -d '-20 seconds' {} +
    touch -d '-10 seconds' "$built"
}
# Each row: what happens before the start, whether a start needs the build step.
expect_build() {
    local what=$1 expected=$2 got=needed
    if built_since "$built" "$tree/CMakeLists.txt" "$tree/src"; then got=skipped; fi
    [ "$got" = "$expected" ] || fail "$what: the build step was $got, expected $expected"
}
mkdir -p "$tree/src/sub"
: >"$tree/CMakeLists.txt"
: >"$tree/src/a.cpp"
: >"$tree/src/sub/b.cpp"
expect_build "never built" needed
build_ended
expect_build "a later start" skipped
expect_build "another later start" skipped
touch "$tree/src/sub/b.cpp"
expect_build "a source changed" needed
build_ended
: >"$tree/src/sub/c.cpp"
expect_build "a source added to a folder" needed
build_ended
rm "$tree/src/a.cpp"
expect_build "a source removed" needed
build_ended
echo "# changed" >>"$tree/CMakeLists.txt"
expect_build "a build file changed" needed
build_ended
expect_build "the start after that build" skipped
mark_build_begun "$built"
expect_build "a build that did not end well" needed
build_ended
rm -r "$tree/src/sub"
expect_build "a folder removed" needed
build_ended
if built_since "$built" "$tree/CMakeLists.txt" "$tree/missing"; then
    fail "a folder built from is missing: the build step was skipped"
fi
if subsecond_times; then
    find "$tree" -exec touch -d "@$second.1" {} +
    touch -d "@$second.3" "$built"
    expect_build "all older than the stamp, in its second" skipped
    touch -d "@$second.7" "$tree/src/a.cpp"
    expect_build "a source changed in the stamp's second, after it" needed
fi

echo "== holders sharing the portal emulator"
mkfifo "$work/never"
# Pauses a moment without a process: a read from a fifo nobody writes times out.
pause() { read -r -t 0.01 <>"$work/never" || true; }
# The pauses after which a wait fails: the cap only ends a hung test.
patience=12000
# Waits until the command succeeds. A process named by its pid that ends while it does not fails the wait at once.
poll_until() {
    local process=$1 ended=$2 capped=$3 tries=0
    shift 3
    until "$@"; do
        if [ -n "$process" ] && ! kill -0 "$process" 2>/dev/null && ! "$@"; then
            fail "$ended"
            return 1
        fi
        tries=$((tries + 1))
        [ "$tries" -lt "$patience" ] || {
            fail "$capped"
            return 1
        }
        pause
    done
}
# Waits for the file to show, while the process (when named) lives.
until_there() {
    poll_until "${2:-}" "$1 never showed: its process ended" "$1 never showed" test -e "$1"
}
# Whether the kernel lists a process waiting for a flock on the inode, beside the lock held.
lock_waited_for() {
    local line
    while read -r line; do
        [[ "$line" == *"-> FLOCK"*":$1 "* ]] && return 0
    done </proc/locks
    return 1
}
# Waits until the holder's shell waits for the file's lock.
until_waited_for() {
    local inode
    inode=$(stat -c %i "$1")
    poll_until "${holders[$2]}" "$2 did not wait for the lock on $1: it ended" "$2 never waited for the lock on $1" \
        lock_waited_for "$inode"
}

DEMO=$work/demo
RUN=$DEMO/run
PORTAL=$work/stand-in-portal
export STAND_IN=$work/stand-in
mkdir -p "$RUN" "$STAND_IN"
# Stands in for the emulator's serve command: it notes its start, ends at once with the status in exit-code when
# there is one, writes its port once the gate is open, and on TERM (noted) ends once stopping is allowed.
cat >"$PORTAL" <<'EOF'
#!/usr/bin/env bash
set -u
port_file=""
while [ $# -gt 0 ]; do
    [ "$1" = --port-file ] && port_file=$2
    shift
done
echo "$$" >>"$STAND_IN/starts"
[ ! -f "$STAND_IN/exit-code" ] || exit "$(<"$STAND_IN/exit-code")"
stopping=false
trap 'stopping=true; echo "$$" >>"$STAND_IN/terms"' TERM
# A look each tenth of a second; the cap ends it after ten minutes, should the test leave it behind.
for _ in {1..6000}; do
    if [ "$stopping" = true ] && [ -e "$STAND_IN/may-stop" ]; then
        echo "$$" >>"$STAND_IN/stops"
        exit 0
    fi
    if [ -e "$STAND_IN/gate" ] && [ ! -s "$port_file" ]; then
        echo 47080 >"$port_file"
    fi
    read -r -t 0.1 _ <>"$STAND_IN/never" || true
done
EOF
chmod +x "$PORTAL"
mkfifo "$STAND_IN/never"
: >"$STAND_IN/may-stop"
lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
# Whether the emulators were told to stop that many times in all.
told_to_stop() { [ "$(lines "$STAND_IN/terms")" -eq "$1" ]; }
# A holder joins in a shell of its own, as run.sh joins, notes it, and stays until told to leave.
declare -A holders=()
holder_joins() {
    local name=$1
    rm -f "$work/$name.joined" "$work/$name.leave"
    (
        demo_portal_join
        : >"$work/$name.joined"
        until_there "$work/$name.leave"
    ) >"$work/$name.out" 2>&1 &
    holders[$name]=$!
}
until_joined() {
    until_there "$work/$1.joined" "${holders[$1]}" || cat "$work/$1.out" >&2
}
# The holder leaves; its shell ends with the status given.
holder_leaves() {
    local name=$1 expected=${2:-0} status=0
    : >"$work/$name.leave"
    wait "${holders[$name]}" || status=$?
    [ "$status" -eq "$expected" ] || fail "$name ended with $status, expected $expected: $(<"$work/$name.out")"
}
said() {
    grep -qF "$2" "$work/$1.out" || fail "$1 did not say \"$2\"; it said: $(<"$work/$1.out")"
}
# The emulator that portal.pid names.
named_emulator() {
    local pid=""
    read -r pid <"$RUN/portal.pid" || true
    echo "$pid"
}
# The processes the shell has running now, but the one named.
children_but() {
    local listed="" child others=""
    read -r listed <"/proc/$1/task/$1/children" || true
    for child in $listed; do
        [ "$child" = "$2" ] || others+=" $child"
    done
    echo "${others# }"
}
expect_stopped() {
    local what=$1 pid=$2
    ! demo_portal_alive "$pid" || fail "$what: the emulator $pid still runs"
    [ ! -e "$RUN/portal.pid" ] && [ ! -e "$RUN/portal.port" ] || fail "$what: its pid or port file is left"
}

echo "-- the first holder starts it, the second waits for that start, the last to leave stops it"
holder_joins alice
poll_until "${holders[alice]}" "alice ended before starting the emulator" "alice never started the emulator" \
    test -s "$STAND_IN/starts"
until_there "$RUN/portal.pid" "${holders[alice]}"
emulator=$(named_emulator)
# While it seeds the world, the holder waits with no process of its own per look.
if [ -r "/proc/${holders[alice]}/task/${holders[alice]}/children" ]; then
    for _ in {1..20}; do
        others=$(children_but "${holders[alice]}" "$emulator")
        if [ -n "$others" ]; then
            fail "while waiting for the emulator, the holder's shell ran the processes $others"
            break
        fi
        pause
    done
fi
[ ! -e "$work/alice.joined" ] || fail "alice went on before the emulator served"
# A second holder coming meanwhile waits for that start rather than use an emulator that does not serve yet.
holder_joins bob
until_waited_for "$RUN/portal.lock" bob
: >"$STAND_IN/gate"
until_joined alice
until_joined bob
said alice "Portal emulator started on 127.0.0.1:47080"
said bob "Using the portal emulator already serving the demo world (pid $emulator)"
[ "$(lines "$STAND_IN/starts")" -eq 1 ] || fail "two holders started $(lines "$STAND_IN/starts") emulators"
# The one who started it leaves first: it serves on for the other, and for one who comes now.
holder_leaves alice
demo_portal_alive "$emulator" || fail "the emulator stopped while bob still runs"
holder_joins carol
until_joined carol
said carol "Using the portal emulator already serving the demo world (pid $emulator)"
holder_leaves carol
demo_portal_alive "$emulator" || fail "the emulator stopped while bob still runs"
holder_leaves bob
expect_stopped "the last holder left" "$emulator"
[ "$(lines "$STAND_IN/stops")" -eq 1 ] || fail "the emulator was stopped $(lines "$STAND_IN/stops") times"

echo "-- a holder who comes while the last one stops it waits, then starts a fresh one"
holder_joins dave
until_joined dave
emulator=$(named_emulator)
rm "$STAND_IN/may-stop"
: >"$work/dave.leave"
# Once told to stop, the emulator ends only when allowed: meanwhile dave holds the lock whole.
poll_until "${holders[dave]}" "dave left without stopping the emulator" "dave never stopped the emulator" \
    told_to_stop 2
holder_joins erin
until_waited_for "$RUN/holders.lock" erin
: >"$STAND_IN/may-stop"
holder_leaves dave
until_joined erin
said erin "Portal emulator started"
[ "$(named_emulator)" != "$emulator" ] || fail "erin used the emulator that dave stopped"
! demo_portal_alive "$emulator" || fail "the emulator dave stopped still runs"
emulator=$(named_emulator)
holder_leaves erin
expect_stopped "erin left" "$emulator"

echo "-- a pid file that names another process"
echo "$$" >"$RUN/portal.pid"
echo 47080 >"$RUN/portal.port"
holder_joins frank
until_joined frank
said frank "Portal emulator started"
[ "$(named_emulator)" != "$$" ] || fail "a pid file naming another process was taken for the emulator"
emulator=$(named_emulator)
holder_leaves frank
expect_stopped "frank left" "$emulator"
kill -0 "$$" || fail "the process the pid file named was stopped"

echo "-- an emulator that does not start"
for row in "3:127.0.0.1:47080 is in use by another program" "1:The portal emulator did not start (exit code 1)"; do
    echo "${row%%:*}" >"$STAND_IN/exit-code"
    holder_joins grace
    holder_leaves grace 3
    said grace "${row#*:}"
    [ ! -e "$RUN/portal.pid" ] || fail "an emulator that ended with ${row%%:*} left its pid file"
done
rm "$STAND_IN/exit-code"

[ "$failures" -eq 0 ] && echo "start checks passed"
exit "$failures"
