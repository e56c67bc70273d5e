#!/usr/bin/env bash
# Fails when the document library exports a name that its list does not hold,
# or misses one that it does: a new export is added to the list on purpose.
# Usage: check-exported-symbols.sh LIBRARY LIST
set -euo pipefail
library=$1
list=$2

expected=$(grep -v -e '^#' -e '^[[:space:]]*$' "$list" | LC_ALL=C sort -u)
# Demangled, without address, kind or version suffix; the version node itself stays.
actual=$(nm -D --defined-only -C "$library" \
    | sed -E -e 's/^[0-9a-fA-F]+ +[A-Za-z] +//' -e 's/@@?[A-Za-z0-9_.]+$//' \
    | LC_ALL=C sort -u)

if ! diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$actual"); then
    echo "The exports of $library differ from $list (- listed only, + exported only)." >&2
    exit 1
fi
echo "$(printf '%s\n' "$actual" | wc -l) exported names, as listed."
