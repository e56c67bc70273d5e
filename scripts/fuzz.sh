#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own
# build directory and runs each briefly from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNIL_FUZZ=ON
source scripts/build-jobs.sh
JOBS=$(build_jobs)
cmake --build "$BUILD" -j "$JOBS"

SECONDS_EACH=${TARNIL_FUZZ_SECONDS:-30}
shopt -s nullglob
targets=("$BUILD"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets"
    exit 0
fi
# One fuzzer a core: each runs for its seconds, whatever the machine, and the run takes their sum over the cores.
fuzz_one() {
    local target=$1
    local name seconds corpus
    name=$(basename "$target")
    seconds=$SECONDS_EACH
    if [ -f "fuzz/$name.seconds" ]; then
        seconds=$(cat "fuzz/$name.seconds")
    fi
    corpus="$BUILD/corpus/$name"
    mkdir -p "$corpus"
    local seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    if "$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 "$corpus" "${seeds[@]}" \
        2>"$BUILD/$name.log"; then
        echo "== $name for ${seconds}s: $(grep -E "stat::number_of_executed_units" "$BUILD/$name.log" | tail -n 1)"
    else
        echo "== $name for ${seconds}s FAILED"
        tail -n 60 "$BUILD/$name.log"
        return 1
    fi
}
export -f fuzz_one
export BUILD SECONDS_EACH
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -L 1 bash -c 'fuzz_one "$0"'
