#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them with full sizes.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j "$(nproc)"

for benchmark in "$BUILD"/bench/bench_*; do
    [ -x "$benchmark" ] || continue
    echo "== $(basename "$benchmark")"
    "$benchmark" "$@"
done
