# shellcheck shell=bash
# Sourced by run.sh: the checks a later start may leave out, and the stamps that allow it. A stamp is written
# only once the step it stands for has succeeded, and holds what that step depended on; when any of that
# differs, or the stamp is missing, the step runs again. A fresh machine has no stamp.

# Where dpkg keeps what is installed: any install, upgrade or removal changes one of them.
START_CHECKS_PACKAGE_STATE=(/var/lib/dpkg/status /var/lib/dpkg/updates)

# True when the stamp file holds exactly the text.
start_checks_stamp_holds() {
    local stamp=$1 expected=$2 held=""
    [ -f "$stamp" ] || return 1
    IFS= read -r -d '' held <"$stamp" || true
    [ "$held" = "$expected" ]
}

# Writes the stamp whole or not at all.
start_checks_write_stamp() {
    printf '%s' "$2" >"$1.new" && mv -f -- "$1.new" "$1"
}

# run_setup_when_changed STAMP SETUP-COMMAND...
# Runs the set-up command unless the stamp says a set-up found everything installed and neither the installed
# packages nor the set-up script changed since it began. START_CHECKS_SETUP_RAN is true when it ran; a failure
# ends the start. START_CHECKS_PACKAGE_STATE names the package database's files (a test points it elsewhere).
# Compared by modification time, with the shell's own test: no process is spawned for it.
run_setup_when_changed() {
    local stamp=$1 script=$2
    shift
    # The stamp names what it watched: another list, or a stamp of another kind, is no stamp.
    local watched path all_there=true
    printf -v watched '%s\n' "${START_CHECKS_PACKAGE_STATE[@]}" "$script"
    START_CHECKS_SETUP_RAN=false
    for path in "${START_CHECKS_PACKAGE_STATE[@]}" "$script"; do
        [ -e "$path" ] || all_there=false
    done
    if [ "$all_there" = true ] && start_checks_stamp_holds "$stamp" "$watched" &&
        ! start_checks_newer_than "$stamp" "${START_CHECKS_PACKAGE_STATE[@]}" "$script"; then
        return 0
    fi
    START_CHECKS_SETUP_RAN=true
    rm -f -- "$stamp"
    # The stamp takes the time the set-up began: a change made meanwhile is seen at the next start. Without one
    # of the files to compare with, every start runs the set-up.
    if [ "$all_there" = true ]; then
        printf '%s' "$watched" >"$stamp.begun"
    fi
    "$@" || exit
    if [ "$all_there" = true ]; then
        mv -f -- "$stamp.begun" "$stamp"
    fi
}

# True when one of the paths (not walked) was modified after the stamp.
start_checks_newer_than() {
    local stamp=$1 path
    shift
    for path in "$@"; do
        [[ "$path" -nt "$stamp" ]] && return 0
    done
    return 1
}

# True when the build folder's cache holds each NAME=VALUE given (whatever the entry's type). Read by the
# shell itself: a later start spawns as few processes as it can.
start_checks_cache_holds() {
    local cache=$1
    shift
    [ -f "$cache" ] || return 1
    local lines line pair name left
    mapfile -t lines <"$cache"
    local -A wanted=() seen=()
    for pair in "$@"; do
        [[ "$pair" == ?*=* ]] && wanted[${pair%%=*}]=${pair#*=}
    done
    left=${#wanted[@]}
    for line in "${lines[@]}"; do
        [[ "$line" == [A-Za-z_]*:*=* ]] || continue
        name=${line%%:*}
        [[ "$name" == *=* ]] && continue
        if [ -n "${wanted[$name]+set}" ] && [ -z "${seen[$name]+set}" ] && [ "${line#*=}" = "${wanted[$name]}" ]; then
            seen[$name]=1
            left=$((left - 1))
        fi
    done
    [ "$left" -eq 0 ]
}

# configure_is_current SOURCE BUILD CMAKE-ARGUMENTS...
# True when the build folder was configured with these very arguments and its cache still holds them.
configure_is_current() {
    local source=$1 build=$2
    shift 2
    local arguments
    printf -v arguments '%s\n' "-S" "$source" "-B" "$build" "$@"
    [ -f "$build/build.ninja" ] && start_checks_stamp_holds "$build/.configured-with" "${arguments%$'\n'}" || return 1
    local pairs=("CMAKE_HOME_DIRECTORY=$source") argument name
    for argument in "$@"; do
        case $argument in
        -D*=*)
            # NAME:TYPE=VALUE is stored under NAME.
            name=${argument%%=*}
            name=${name#-D}
            pairs+=("${name%%:*}=${argument#*=}")
            ;;
        esac
    done
    # A cache older than the stamp is the one that configuration left.
    [ "$build/.configured-with" -nt "$build/CMakeCache.txt" ] ||
        start_checks_cache_holds "$build/CMakeCache.txt" "${pairs[@]}"
}

# configure_when_needed FORCE SOURCE BUILD CMAKE-ARGUMENTS...
# Configures the build folder unless it is current (above) and FORCE is not true. The build step itself
# configures again when a build file changed; what it cannot see (new packages, another compiler) comes
# with a change of the installed packages, which the caller passes as FORCE.
configure_when_needed() {
    local force=$1 source=$2 build=$3
    shift 3
    if [ "$force" != true ] && configure_is_current "$source" "$build" "$@"; then
        return 0
    fi
    rm -f -- "$build/.configured-with"
    cmake -S "$source" -B "$build" "$@" || exit
    mark_configured "$source" "$build" "$@"
}

# mark_configured SOURCE BUILD CMAKE-ARGUMENTS...
# Stamps the build folder as configured with these arguments, its cache as it stands. After a build that ended
# well too: the build step may have configured again (a build file changed), with the options the cache held,
# and a cache older than the stamp is not read again at the next start.
mark_configured() {
    local source=$1 build=$2
    shift 2
    local arguments
    printf -v arguments '%s\n' "-S" "$source" "-B" "$build" "$@"
    start_checks_write_stamp "$build/.configured-with" "${arguments%$'\n'}"
}

# built_since STAMP PATH...
# True when the stamp of the last build that ended well is there and no file or folder among the paths
# (folders walked whole) changed since that build began: a later start then needs no build step at all.
# A folder that gained, lost or renamed a file changed too, so a new source is seen as ninja's own check
# of the globbed folders sees it. One find walks them (a few milliseconds; times compared to the nanosecond, as the
# shell's -nt compares them): the check's only process.
built_since() {
    local stamp=$1
    shift
    [ -f "$stamp" ] || return 1
    local newer=""
    newer=$(find "$@" -newer "$stamp" -print -quit 2>/dev/null) || return 1
    [ -z "$newer" ]
}

# mark_build_begun STAMP / mark_build_ended STAMP: the stamp takes the time the build began, once it ended
# well; a change made while it ran is newer than the stamp.
mark_build_begun() {
    rm -f -- "$1"
    : >"$1.begun"
}
mark_build_ended() {
    mv -f -- "$1.begun" "$1"
}
