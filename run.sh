#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$(nproc)"

if [ -x "$BUILD/app/Tarnil" ]; then
    exec "$BUILD/app/Tarnil" "$@"
fi
echo "Built everything in $BUILD; the desktop program itself is not part of this build yet."
