#!/usr/bin/env bash
# Installs the document library into a fresh temporary prefix, builds the
# consumer program against that install alone, once through pkg-config and
# once through find_package, and runs each on two copies of one document and
# on a copy cut short.
# Usage: run-consumer.sh CMAKE BUILD-DIR CXX-COMPILER LIBDIR FIRST-COPY SECOND-COPY
set -euo pipefail
if [ $# -ne 6 ]; then
    echo "usage: $0 CMAKE BUILD-DIR CXX-COMPILER LIBDIR FIRST-COPY SECOND-COPY" >&2
    exit 2
fi
cmake=$1
build=$2
compiler=$3
libdir=$4
first=$5
second=$6
consumer=$(cd "$(dirname "$0")/consumer" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnil-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

# What an interrupted transfer leaves: the first half of the copy.
damaged=$work/damaged.kvx
head -c $(($(stat -c %s "$first") / 2)) "$first" >"$damaged"

for lookup in pkg-config package; do
    echo "== consumer found through $lookup"
    # Nothing of the source or build tree is visible to the consumer's build.
    env -u CMAKE_PREFIX_PATH -u CPATH -u CPLUS_INCLUDE_PATH -u LIBRARY_PATH -u LD_LIBRARY_PATH \
        PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" \
        "$cmake" -S "$consumer" -B "$work/$lookup" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" -DTARNIL_LOOKUP="$lookup" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/$lookup-configure.log" ||
        { cat "$work/$lookup-configure.log"; exit 1; }
    "$cmake" --build "$work/$lookup" >"$work/$lookup-build.log" || { cat "$work/$lookup-build.log"; exit 1; }
    "$work/$lookup/tarnil-document-consumer" "$first" "$second" "$damaged"
done
