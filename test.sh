#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs
# the whole test suite: unit and GUI tests (under Xvfb), the threaded tests
# under ThreadSanitizer, benchmark smoke runs and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

source scripts/build-jobs.sh
BUILD_JOBS=$(build_jobs)
# The tests mostly wait on the emulators, the card and the program's timers: three run per core, as many as
# the memory holds (a sanitized GUI test with its display and emulators takes up to about half a gigabyte).
JOBS=$((3 * $(nproc)))
MEMORY_JOBS=$(awk '/^MemAvailable:/ { print int($2 / 500000) }' /proc/meminfo)
JOBS=$((MEMORY_JOBS < JOBS ? MEMORY_JOBS : JOBS))
JOBS=$((JOBS < 1 ? 1 : JOBS))
BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNIL_SANITIZE=ON -DTARNIL_WERROR=ON
cmake --build "$BUILD" -j "$BUILD_JOBS"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
# No process of the program or of a test binary outlives its test.
./scripts/leftover-processes.sh "$BUILD"

# The threads of the controller, the services, the card and the fingerprint window, under ThreadSanitizer.
JOBS=$BUILD_JOBS ./scripts/tsan.sh
./scripts/leftover-processes.sh build/tsan

./scripts/fuzz.sh
