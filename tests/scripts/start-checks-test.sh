#!/usr/bin/env bash
# What a later ./run.sh leaves out (scripts/start-checks.sh): the package check against a make-believe
# package database, the configure step against a small CMake project that counts its configurations, and the
# build step against a small tree of sources, with find and with the shell's own change check; and the shell's
# own flock against flock(1).
# Usage: start-checks-test.sh SOURCE_DIR BUILTINS_MODULE
set -euo pipefail
source_dir=$(cd "$1" && pwd)
builtins_module=$2
# shellcheck source=../../scripts/start-checks.sh
source "$source_dir/scripts/start-checks.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnil-start-checks.XXXXXX")
# A lock's helper still waiting when a check fails ends with the test.
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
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
mkdir -p "$tree/src/sub"
: >"$tree/CMakeLists.txt"
: >"$tree/src/a.cpp"
: >"$tree/src/sub/b.cpp"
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
# The table, with find or with the shell's own any_newer.
build_table() {
    rm -f "$built"
    mkdir -p "$tree/src/sub"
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
}
echo "-- with find"
build_table
start_checks_load_builtins "$builtins_module"
[ "$START_CHECKS_BUILTINS" = true ] || fail "the shell's own builtins did not load from $builtins_module"
echo "-- with the shell's own any_newer"
build_table

echo "== the shell's own flock, beside flock(1)"
lock=$work/lock
flock_command=$(type -P flock)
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
# Whether the kernel lists the process as waiting for a flock on the inode, beside the lock held.
lock_waited_for() {
    local line
    while read -r line; do
        [[ "$line" == *"-> FLOCK"*" $2 "*":$1 "* ]] && return 0
    done </proc/locks
    return 1
}
# Waits until the process waits for the file's lock.
until_waited_for() {
    local inode
    inode=$(stat -c %i "$1")
    poll_until "$2" "the wait for the lock on $1 ended at once" "nobody waited for the lock on $1" \
        lock_waited_for "$inode" "$2"
}
# Another process holds the lock with flock(1) until told to let go.
hold_elsewhere() {
    rm -f "$work/held" "$work/let-go"
    (
        exec 3>"$lock"
        "$flock_command" "$1" 3
        : >"$work/held"
        until_there "$work/let-go"
    ) &
    holder=$!
    until_there "$work/held" "$holder"
}
let_go() {
    : >"$work/let-go"
    wait "$holder"
}
# Each row: what the other process holds, this shell's flock options, its status.
expect_lock() {
    local what=$1 elsewhere=$2 options=$3 expected=$4 got=0
    hold_elsewhere "$elsewhere"
    (
        exec 4>"$lock"
        # shellcheck disable=SC2086
        flock $options 4
    ) || got=$?
    let_go
    [ "$got" -eq "$expected" ] || fail "$what: flock $options gave $got, expected $expected"
}
expect_lock "exclusive against exclusive, not waiting" -x "-n" 1
expect_lock "shared against exclusive, not waiting" -x "-s -n" 1
expect_lock "exclusive against shared, not waiting" -s "-x -n" 1
expect_lock "shared beside shared" -s "-s -n" 0
# A wait ends once the other lets go, and the lock then holds against flock(1) until its descriptor closes.
hold_elsewhere -x
(
    exec 4>"$lock"
    flock 4
    : >"$work/got-it"
    until_there "$work/release"
) &
waiter=$!
until_waited_for "$lock" "$waiter"
[ ! -e "$work/got-it" ] || fail "the lock was taken while another process held it"
let_go
until_there "$work/got-it" "$waiter"
if "$flock_command" -n "$lock" true; then fail "flock(1) took a lock the shell's flock holds"; fi
: >"$work/release"
wait "$waiter"
"$flock_command" -n "$lock" true || fail "the lock stayed held once its descriptor closed"

[ "$failures" -eq 0 ] && echo "start checks passed"
exit "$failures"
