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
for target in "${targets[@]}"; do
    name=$(basename "$target")
    seconds=$SECONDS_EACH
    if [ -f "fuzz/$name.seconds" ]; then
        seconds=$(cat "fuzz/$name.seconds")
    fi
    corpus="$BUILD/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "== $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 "$corpus" "${seeds[@]}" 2>"$BUILD/$name.log" \
        || { tail -n 60 "$BUILD/$name.log"; exit 1; }
    grep -E "stat::number_of_executed_units|Done" "$BUILD/$name.log" | tail -n 2
done
