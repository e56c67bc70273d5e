#!/bin/bash
# Installs what the program needs, builds the program and the portal emulator
# (nothing else: ./test.sh builds the tests) and runs the program as a demo
# holder ("bob" unless named: ./run.sh alice) on an emulated card, against the
# portal emulator on 127.0.0.1. Delete build/demo/state to start the story again.
set -euo pipefail
# A later start spawns as few processes as it can: each costs a start of its own, and the holder waits for them.
case $0 in */*) cd "${0%/*}" ;; esac
ROOT=$PWD
source scripts/build-jobs.sh
source scripts/start-checks.sh
source scripts/demo-portal.sh

BUILD=build/release
[ -d "$BUILD" ] || mkdir -p "$BUILD"
# A later start checks the packages again only when the installed ones or the list changed since.
run_setup_when_changed "$BUILD/.setup-program.stamp" ./scripts/setup.sh program

if [ -z "${DISPLAY:-}" ]; then
    echo "The program needs an X display (DISPLAY is not set): run ./run.sh in a desktop session." >&2
    exit 1
fi

# What the program and the emulator are built from (the tests and benchmarks are not configured here).
BUILT_FROM=(CMakeLists.txt cmake app gui library model platform security services tools views)
BUILT_STAMP=$BUILD/.built.stamp
# The demo always talks to the emulator, whatever base an earlier configuration chose.
CONFIGURATION=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIL_TESTS=OFF
    -DTARNIL_PORTAL_BASE=http://127.0.0.1:47080/portal)
PORTAL=$ROOT/$BUILD/tools/portal/kavro-portal
PROGRAM=$ROOT/$BUILD/app/Tarnil
# Nothing to build when the packages, the options and every file built from are as the last build that ended
# well left them, and what it built is there: the start goes on without configuring or running the build step.
if [ "$START_CHECKS_SETUP_RAN" = true ] || [ ! -x "$PROGRAM" ] || [ ! -x "$PORTAL" ] ||
    ! configure_is_current "$ROOT" "$BUILD" "${CONFIGURATION[@]}" || ! built_since "$BUILT_STAMP" "${BUILT_FROM[@]}"; then
    # A second holder started meanwhile waits here rather than building into the same folder at once.
    exec 9>"$BUILD/.run-build.lock"
    flock 9
    # Before the configure step: a build file changed while it reads them is newer than the stamp.
    mark_build_begun "$BUILT_STAMP"
    # Configured again only when these options or the installed packages changed; the build step
    # configures again by itself when a build file changed.
    configure_when_needed "$START_CHECKS_SETUP_RAN" "$ROOT" "$BUILD" "${CONFIGURATION[@]}"
    # Ninja itself, without cmake's wrapper around it.
    JOBS=$(build_jobs)
    ninja -C "$BUILD" -j "$JOBS" Tarnil kavro-portal
    mark_build_ended "$BUILT_STAMP"
    mark_configured "$ROOT" "$BUILD" "${CONFIGURATION[@]}"
    exec 9>&-
fi

HOLDER=${1:-bob}
DEMO=$ROOT/build/demo

if [ ! -x "$PORTAL" ] || [ ! -x "$PROGRAM" ]; then
    echo "The program or the portal emulator is missing from $BUILD." >&2
    exit 1
fi

if [ ! -d "$DEMO/cards" ]; then
    "$PORTAL" world --from tools/portal/demo/world.json --out "$DEMO"
fi
CARD=$DEMO/cards/$HOLDER.card.json
if [ ! -f "$CARD" ]; then
    echo "No demo card for '$HOLDER'; the demo holders are: $(ls "$DEMO/cards" | sed 's/\.card\.json//' | tr '\n' ' ')"
    exit 2
fi

export NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost
RUN=$DEMO/run
# -p: a second start may make it between the test and this.
# shellcheck disable=SC2174 # its parent is there
[ -d "$RUN" ] || mkdir -p -m 700 "$RUN"

# Holders side by side share one emulator (scripts/demo-portal.sh): the first starts it, the last to leave stops it.
demo_portal_join

[ -d "$DEMO/home/$HOLDER" ] || mkdir -p "$DEMO/home/$HOLDER"
cd "$DEMO/home/$HOLDER"
# Its own runtime folder per holder: the program keeps one instance per runtime folder, and two holders may
# run side by side on one account.
RUNTIME=$RUN/$HOLDER
# shellcheck disable=SC2174 # its parent is there
[ -d "$RUNTIME" ] || mkdir -p -m 700 "$RUNTIME"

# What the holder is called here, and the word for "her window".
holder_name() {
    echo "${HOLDER^}"
}
holder_pronoun() {
    local civility
    civility=$(awk -v id="\"$HOLDER\"" '
        $1 == "\"id\":" { found = ($2 == id || $2 == id ",") }
        found && $1 == "\"civility\":" { gsub(/[",]/, "", $2); print $2; exit }
    ' "$ROOT/tools/portal/demo/world.json")
    case "$civility" in
    Mr) echo his ;;
    Mrs | Ms | Miss) echo her ;;
    *) echo their ;;
    esac
}

# While the holder's program runs, its run.sh keeps program.lock. A start that finds it taken hands its start to
# that program, which brings its window forward; when the lock is still taken after the start ended well, the
# hand-over is what happened (the other program did not end meanwhile, so this one did not run in its place).
exec 6>"$RUNTIME/program.lock"
ALREADY_RUNNING=false
flock -n 6 || ALREADY_RUNNING=true
STATUS=0
XDG_RUNTIME_DIR=$RUNTIME TARNIL_CARD_IMAGE=$CARD "$PROGRAM" 6>&- 7>&- 8>&- || STATUS=$?
if [ "$STATUS" -eq 0 ] && [ "$ALREADY_RUNNING" = true ] && ! flock -n 6; then
    # In the holder's language, as the program chooses it: French when KAVROLANG begins with "fr", any case.
    if [[ "${KAVROLANG:-}" =~ ^[Ff][Rr] ]]; then
        # "de" is elided before a vowel: "Le programme d'Alice".
        name=$(holder_name)
        of="de "
        [[ "$name" =~ ^[AEIOUYaeiouyÀÂÉÈÊÎÔàâéèêîô] ]] && of="d'"
        echo "Le programme ${of}${name} est déjà ouvert : sa fenêtre a été ramenée au premier plan"
    else
        echo "$(holder_name) is already running: $(holder_pronoun) window was brought forward"
    fi
fi
exit "$STATUS"
