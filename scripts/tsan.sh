#!/usr/bin/env bash
# Builds the controller, service, card, fingerprint and item-tree tests with
# ThreadSanitizer in a build folder of their own and runs them; the first
# report fails the run. Suppressions (scripts/tsan.supp) cover third-party
# code only.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/build-jobs.sh
JOBS=${JOBS:-$(build_jobs)}
BUILD=build/tsan
# Light optimisation and line tables only: the build stays cheap and the reports keep their lines.
# Each layer compiles as one unit here: a name that two files of a layer both define fails this build, whatever
# batches of sixteen the other builds make; the program and the emulator, which these tests mostly build already,
# are built with it.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DTARNIL_TSAN=ON -DTARNIL_WERROR=ON -DTARNIL_UNITY_BATCH=0
BUILT_ONLY=(Tarnil kavro-portal)
TARGETS=(test_app_control test_security_card test_security_fingerprint test_model_items)
while read -r target; do
    TARGETS+=("$target")
done < <(ninja -C "$BUILD" -t targets | grep -o '^test_services_[a-z_]*' | sort -u)
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}" "${BUILT_ONLY[@]}"

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# The tests mostly wait on the emulators and the program's timers: each binary's tests run in shards side by
# side, a few per core, each shard in one process on an X display of its own. A shard's output is shown when it
# fails.
PARALLEL=${TSAN_PARALLEL:-$((3 * $(nproc)))}
OWN_DISPLAY=$PWD/tests/gui/own-display.sh
LOGS=$BUILD/shard-logs
rm -rf "$LOGS"
mkdir -p "$LOGS"
shards=()
for target in "${TARGETS[@]}"; do
    binary=$(find "$BUILD/tests" -type f -name "$target" | head -n 1)
    # Listing needs no display: only the tests themselves open windows.
    tests=$(cd "$(dirname "$binary")" && setarch "$(uname -m)" -R "./$target" --gtest_list_tests | grep -c '^  ')
    # About ten tests a shard, so that a binary of many waits spreads over the machine: more shards than run at
    # once on a small machine, so that a shard that drew the longest waits does not end the run alone.
    count=$(((tests + 9) / 10))
    count=$((count < 1 ? 1 : count))
    for ((index = 0; index < count; index++)); do
        shards+=("$binary $index $count")
    done
done
run_shard() {
    local binary=$1 index=$2 count=$3
    local log
    log="$LOGS/$(basename "$binary").$index.log"
    # The sanitizer's shadow memory needs the classic address layout on kernels with wide mmap randomisation.
    if (cd "$(dirname "$binary")" && GTEST_SHARD_INDEX=$index GTEST_TOTAL_SHARDS=$count \
        setarch "$(uname -m)" -R "$OWN_DISPLAY" "./$(basename "$binary")") >"$log" 2>&1; then
        echo "== ThreadSanitizer: $(basename "$binary") shard $((index + 1)) of $count: $(grep -E '^\[  PASSED  \]' "$log")"
    else
        echo "== ThreadSanitizer: $(basename "$binary") shard $((index + 1)) of $count FAILED"
        cat "$log"
        return 1
    fi
}
export -f run_shard
export LOGS
export OWN_DISPLAY
printf '%s\n' "${shards[@]}" | xargs -P "$PARALLEL" -L 1 bash -c 'run_shard $0 $1 $2'
