# Sourced by run.sh: the checks a later start may leave out, and the stamps that allow it. A stamp is written
# only once the step it stands for has succeeded, and holds what that step depended on; when any of that
# differs, or the stamp is missing, the step runs again. A fresh machine has no stamp.

# Where dpkg keeps what is installed: any install, upgrade or removal changes one of them.
START_CHECKS_PACKAGE_STATE=(/var/lib/dpkg/status /var/lib/dpkg/updates)

# One text for the files' state (name, change time, size, inode); fails when one of them is missing.
start_checks_state_of() {
    stat -c '%n %y %s %i' -- "$@" 2>/dev/null
}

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
# Runs the set-up command unless the stamp says it found everything installed and neither the installed
# packages nor the set-up script changed since. START_CHECKS_SETUP_RAN is true when it ran; a failure ends
# the start. START_CHECKS_PACKAGE_STATE names the package database's files (a test points it elsewhere).
run_setup_when_changed() {
    local stamp=$1 script=$2
    shift
    local state=""
    # Taken before the set-up runs: a change made meanwhile is seen at the next start.
    state=$(start_checks_state_of "${START_CHECKS_PACKAGE_STATE[@]}" "$script") || state=""
    START_CHECKS_SETUP_RAN=false
    if [ -n "$state" ] && start_checks_stamp_holds "$stamp" "$state"; then
        return 0
    fi
    START_CHECKS_SETUP_RAN=true
    rm -f -- "$stamp"
    "$@" || exit
    if [ -n "$state" ]; then
        start_checks_write_stamp "$stamp" "$state"
    fi
}

# True when the build folder's cache holds each NAME=VALUE given (whatever the entry's type).
start_checks_cache_holds() {
    local cache=$1
    shift
    [ -f "$cache" ] || return 1
    local wanted
    wanted=$(printf '%s\n' "$@")
    START_CHECKS_WANTED=$wanted awk '
        BEGIN {
            count = split(ENVIRON["START_CHECKS_WANTED"], lines, "\n")
            for (i = 1; i <= count; i++) {
                equals = index(lines[i], "=")
                if (equals > 1) { want[substr(lines[i], 1, equals - 1)] = substr(lines[i], equals + 1); left++ }
            }
        }
        /^[A-Za-z_]/ {
            colon = index($0, ":"); equals = index($0, "=")
            if (colon == 0 || equals < colon) next
            name = substr($0, 1, colon - 1)
            if ((name in want) && !(name in seen) && substr($0, equals + 1) == want[name]) { seen[name] = 1; left-- }
        }
        END { exit left == 0 ? 0 : 1 }' "$cache"
}

# configure_when_needed FORCE SOURCE BUILD CMAKE-ARGUMENTS...
# Configures the build folder unless it was configured with these very arguments, its cache still holds
# them and FORCE is not true. The build step itself configures again when a build file changed; what it
# cannot see (new packages, another compiler) comes with a change of the installed packages, which the
# caller passes as FORCE.
configure_when_needed() {
    local force=$1 source=$2 build=$3
    shift 3
    local stamp=$build/.configured-with arguments
    arguments=$(printf '%s\n' "-S" "$source" "-B" "$build" "$@")
    if [ "$force" != true ] && [ -f "$build/build.ninja" ] && start_checks_stamp_holds "$stamp" "$arguments"; then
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
        if start_checks_cache_holds "$build/CMakeCache.txt" "${pairs[@]}"; then
            return 0
        fi
    fi
    rm -f -- "$stamp"
    cmake -S "$source" -B "$build" "$@" || exit
    start_checks_write_stamp "$stamp" "$arguments"
}
