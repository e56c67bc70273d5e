#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them with full sizes. Figures
# measured beside an anchor carry a label "vs <anchor>: <ratio>x, goal ...";
# they are gathered in a summary at the end.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
source scripts/build-jobs.sh
JOBS=$(build_jobs)
cmake --build "$BUILD" -j "$JOBS"

export NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost
summary=$(mktemp)
output=$(mktemp)
trap 'rm -f "$summary" "$output"' EXIT
for benchmark in "$BUILD"/bench/bench_*; do
    [ -x "$benchmark" ] || continue
    echo "== $(basename "$benchmark")"
    "$benchmark" "$@" | tee "$output"
    grep -E " vs .*goal" "$output" | sed -E 's/^(BM_[^ ]+) .* (vs .*)$/\1  \2/' >>"$summary" || true
done
echo "== Summary: figure, anchor, ratio, goal"
cat "$summary"
