#!/usr/bin/env bash
# Run after a test run: fails when a process of the program or of a test binary
# built in the given build folder still runs, and ends those processes, which
# would otherwise take the cores the next steps need (a child forked from a
# threaded process can hang before it runs another program). A process that is
# ending is given a few seconds to be gone.
#   scripts/leftover-processes.sh BUILD_FOLDER
set -uo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_FOLDER" >&2
    exit 2
fi
folder=$(realpath "$1")

# "pid<TAB>program" for every process whose program lies in the build folder, this script's own excepted.
leftovers() {
    local task exe
    for task in /proc/[0-9]*; do
        exe=$(readlink "$task/exe" 2>/dev/null) || continue
        case "$exe" in
        "$folder"/*) [ "${task#/proc/}" != "$$" ] && printf '%s\t%s\n' "${task#/proc/}" "$exe" ;;
        esac
    done
}

for _ in $(seq 1 100); do
    found=$(leftovers)
    [ -z "$found" ] && exit 0
    sleep 0.1
done

echo "Processes of the tests outlived them:" >&2
while IFS=$'\t' read -r pid exe; do
    parent=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    echo "  $pid (parent ${parent:-?}, ${threads:-?} threads): $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || echo "$exe")" >&2
    kill -KILL "$pid" 2>/dev/null
done <<<"$found"
exit 1
