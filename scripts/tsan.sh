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
# batches of eight the other builds make; the program and the emulator, which these tests mostly build already,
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
for target in "${TARGETS[@]}"; do
    binary=$(find "$BUILD/tests" -type f -name "$target" | head -n 1)
    echo "== ThreadSanitizer: $target"
    # The sanitizer's shadow memory needs the classic address layout on kernels with wide mmap randomisation.
    (cd "$(dirname "$binary")" && setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1280x1024x24" "./$target")
done
