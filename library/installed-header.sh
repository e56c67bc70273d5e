#!/usr/bin/env bash
# Writes the installed form of one header of the document library: without the
# program's own declarations (the lines from "// { program only" to
# "// } program only"), which the library does not export, and with the
# project's includes written <tarnil/...>. Fails when such an include names a
# header that is not installed, or when the marks do not pair up.
# Usage: installed-header.sh SOURCE-ROOT HEADER OUTPUT INSTALLED-HEADER...
set -euo pipefail
root=$1
header=$2
output=$3
shift 3
installed=" $* "

begins=$(grep -c '^[[:space:]]*// { program only' "$root/$header" || true)
ends=$(grep -c '^[[:space:]]*// } program only' "$root/$header" || true)
if [ "$begins" != "$ends" ]; then
    echo "$header: $begins '// { program only' marks but $ends '// } program only' marks" >&2
    exit 1
fi

text=$(sed -e '\#^[[:space:]]*// { program only#,\#^[[:space:]]*// } program only#d' "$root/$header")
while read -r included; do
    if [ "${installed#* "$included" }" = "$installed" ]; then
        echo "$header: its installed form includes $included, which is not installed" >&2
        exit 1
    fi
done < <(printf '%s\n' "$text" | sed -nE 's|^#include "([^"]+)".*|\1|p')

mkdir -p "$(dirname "$output")"
printf '%s\n' "$text" | sed -E 's|^#include "([^"]+)"|#include <tarnil/\1>|' | cat -s >"$output.part"
mv "$output.part" "$output"
