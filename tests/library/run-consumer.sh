#!/usr/bin/env bash
# Installs the document library into a fresh temporary prefix, checks that no
# installed file names a sanitizer, builds the consumer program against that
# install alone, once through pkg-config and once through find_package, and
# runs each build on two copies of one document and on a copy cut short.
# Checks that every function the installed headers declare links (it is
# inline or exported) and that the consumer uses each of them.
# SANITIZER-FLAGS are the build's own (may be empty): a sanitized library needs
# its runtimes in the program, which the consumer then asks for itself.
# Usage: run-consumer.sh CMAKE BUILD-DIR CXX-COMPILER LIBDIR FIRST-COPY SECOND-COPY [SANITIZER-FLAGS]
set -euo pipefail
if [ $# -ne 6 ] && [ $# -ne 7 ]; then
    echo "usage: $0 CMAKE BUILD-DIR CXX-COMPILER LIBDIR FIRST-COPY SECOND-COPY [SANITIZER-FLAGS]" >&2
    exit 2
fi
cmake=$1
build=$2
compiler=$3
libdir=$4
first=$5
second=$6
sanitizer_flags=${7:-}
consumer=$(cd "$(dirname "$0")/consumer" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnil-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

if grep -rIl -e '-fsanitize' "$prefix"; then
    echo "FAILED: the installed files above name a sanitizer" >&2
    exit 1
fi
if [ -d "$prefix/include/model" ] || [ -d "$prefix/include/services" ]; then
    echo "FAILED: headers are installed outside include/tarnil" >&2
    exit 1
fi

# What an interrupted transfer leaves: the first half of the copy.
damaged=$work/damaged.kvx
head -c $(($(stat -c %s "$first") / 2)) "$first" >"$damaged"

# Functions of the system's namespaces, demangled, one a line.
own_functions() {
    sed -E -e 's/^[0-9a-fA-F]* *[A-Za-z] +//' -e 's/@@?[A-Za-z0-9_.]+$//' |
        grep -E '^(kv(doc|utils|interfaces|service))::[^ ]*\(' | grep -v -e '^typeinfo' -e '^vtable' |
        LC_ALL=C sort -u
}

# Every function that the installed headers declare, from clang's syntax tree: the
# ones written there, not those the compiler makes, not deleted or pure virtual ones.
{
    for header in $(cd "$prefix/include" && find tarnil -name '*.h' | LC_ALL=C sort); do
        echo "#include <$header>"
    done
} >"$work/all-headers.cpp"
clang=$(command -v clang++) || { echo "clang++ is needed to list the declared functions" >&2; exit 1; }
"$clang" -std=c++17 -fsyntax-only -I"$prefix/include" -Xclang -ast-dump=json -Xclang -ast-dump-filter=kv \
    "$work/all-headers.cpp" | awk -v defaulted="$work/defaulted.mangled" '
    function flush() {
        if (name != "" && !skip) { print name; if (isDefault) print name > defaulted }
        name = ""
    }
    /"kind": "/ { kind = $0; implicit = 0 }
    /"isImplicit": true/ { implicit = 1 }
    /"mangledName": "/ && kind ~ /"(CXXMethod|CXXConstructor|CXXDestructor|Function)Decl"/ && !implicit {
        flush(); split($0, part, "\""); name = part[4]; skip = 0; isDefault = 0 }
    /"pure": true|"explicitlyDeleted": true/ { skip = 1 }
    /"explicitlyDefaulted": "default"/ { isDefault = 1 }
    END { flush() }' | c++filt | own_functions >"$work/declared.txt"

# What links: the defaulted functions, which the compiler writes where they are used;
# the inline ones, which a translation unit of all the headers emits when asked to
# keep them; and the functions that the library exports.
touch "$work/defaulted.mangled"
"$compiler" -std=c++17 -O0 -fkeep-inline-functions -I"$prefix/include" -c "$work/all-headers.cpp" \
    -o "$work/all-headers.o"
{
    c++filt <"$work/defaulted.mangled"
    nm -C --defined-only "$work/all-headers.o"
    nm -D -C --defined-only "$prefix/$libdir/libtarnil-document.so"
} | own_functions >"$work/linkable.txt"
unlinkable=$(LC_ALL=C comm -23 "$work/declared.txt" "$work/linkable.txt")
if [ -n "$unlinkable" ]; then
    echo "FAILED: the installed headers declare these functions, which neither they nor the library define:" >&2
    printf '%s\n' "$unlinkable" >&2
    exit 1
fi
declared=$work/declared.txt

for lookup in pkg-config package; do
    echo "== consumer found through $lookup"
    # Nothing of the source or build tree is visible to the consumer's build.
    env -u CMAKE_PREFIX_PATH -u CPATH -u CPLUS_INCLUDE_PATH -u LIBRARY_PATH -u LD_LIBRARY_PATH \
        PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" \
        "$cmake" -S "$consumer" -B "$work/$lookup" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" -DTARNIL_LOOKUP="$lookup" \
        -DCMAKE_CXX_FLAGS="$sanitizer_flags" -DCMAKE_EXE_LINKER_FLAGS="$sanitizer_flags" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/$lookup-configure.log" ||
        { cat "$work/$lookup-configure.log"; exit 1; }
    "$cmake" --build "$work/$lookup" >"$work/$lookup-build.log" || { cat "$work/$lookup-build.log"; exit 1; }
    "$work/$lookup/tarnil-document-consumer" "$first" "$second" "$damaged"
done

# What the consumer uses: the inline functions it instantiated (built without
# optimising, each is kept) and the library's functions it links to. A defaulted
# function leaves no trace when the compiler writes it in place, so those count
# as declared but are not asked for.
nm -C "$work/package/tarnil-document-consumer" | grep -E ' [TtWwU] ' | own_functions >"$work/used.txt"
c++filt <"$work/defaulted.mangled" | own_functions >"$work/defaulted.txt"
LC_ALL=C comm -23 "$declared" "$work/defaulted.txt" >"$work/asked.txt"
unused=$(LC_ALL=C comm -23 "$work/asked.txt" "$work/used.txt")
echo "The installed headers declare $(wc -l <"$declared") functions, each of which links;" \
    "the consumer uses $(LC_ALL=C comm -12 "$work/asked.txt" "$work/used.txt" | wc -l) of the" \
    "$(wc -l <"$work/asked.txt") that are not defaulted."
if [ -n "$unused" ]; then
    echo "FAILED: the consumer does not use these declared functions:" >&2
    printf '%s\n' "$unused" >&2
    exit 1
fi
