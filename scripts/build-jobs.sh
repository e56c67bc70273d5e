# Sourced by the scripts that build: how many compile jobs a build runs at once.
# TARNIL_BUILD_JOBS sets it (a whole number from 1), lighter on a shared or small
# machine; without it, one job per core.
build_jobs() {
    local jobs=${TARNIL_BUILD_JOBS:-}
    if [ -z "$jobs" ]; then
        nproc
        return
    fi
    if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
        echo "TARNIL_BUILD_JOBS must be a whole number from 1 (it is '$jobs')." >&2
        return 1
    fi
    echo "$jobs"
}
