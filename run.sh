#!/usr/bin/env bash
# Installs what the program needs, builds the program and the portal emulator
# (nothing else: ./test.sh builds the tests) and runs the program as a demo
# holder ("bob" unless named: ./run.sh alice) on an emulated card, against the
# portal emulator on 127.0.0.1. Delete build/demo/state to start the story again.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

./scripts/setup.sh program

if [ -z "${DISPLAY:-}" ]; then
    echo "The program needs an X display (DISPLAY is not set): run ./run.sh in a desktop session." >&2
    exit 1
fi

# The demo always talks to the emulator, whatever base an earlier configuration chose.
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIL_TESTS=OFF \
    -DTARNIL_PORTAL_BASE=http://127.0.0.1:47080/portal
cmake --build "$BUILD" -j "$(nproc)" --target Tarnil kavro-portal

HOLDER=${1:-bob}
DEMO=$ROOT/build/demo
PORTAL=$ROOT/$BUILD/tools/portal/kavro-portal
PROGRAM=$ROOT/$BUILD/app/Tarnil

if [ ! -x "$PORTAL" ] || [ ! -x "$PROGRAM" ]; then
    echo "The program or the portal emulator is missing from $BUILD." >&2
    exit 1
fi

if [ ! -d "$DEMO/cards" ]; then
    "$PORTAL" world --from tools/portal/demo/world.json --out "$DEMO"
fi
CARD=$DEMO/cards/$HOLDER.card.json
if [ ! -f "$CARD" ]; then
    echo "No demo card for '$HOLDER'; the demo holders are: $(ls "$DEMO/cards" | sed 's/\.card\.json//' | tr '\n' ' ')"
    exit 2
fi

export NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost
"$PORTAL" serve --world "$DEMO" --state "$DEMO/state" --robots &
PORTAL_PID=$!
trap 'kill "$PORTAL_PID" 2>/dev/null; wait "$PORTAL_PID" 2>/dev/null || true' EXIT

mkdir -p "$DEMO/home/$HOLDER"
cd "$DEMO/home/$HOLDER"
# Its own runtime folder per holder: the program keeps one instance per runtime folder, and two holders may
# run side by side on one account.
RUNTIME=$DEMO/run/$HOLDER
mkdir -p "$RUNTIME"
chmod 700 "$DEMO/run" "$RUNTIME"
XDG_RUNTIME_DIR=$RUNTIME TARNIL_CARD_IMAGE=$CARD "$PROGRAM"
