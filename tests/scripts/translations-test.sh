#!/usr/bin/env bash
# The committed Translations.cpp is what translation_table.py gives, and the check
# that says so fails when the two part: a text changed in the table only, a text
# changed in the file only, or the file's layout left unformatted.
# Usage: translations-test.sh SOURCE-DIR PYTHON [CLANG-FORMAT]
set -euo pipefail
source_dir=$1
python=$2
clang_format=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnil-translations-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

check() {
    "$python" "$1/app/application/make_translations.py" --check --clang-format "$clang_format" >"$work/out" 2>&1
}

if ! check "$source_dir"; then
    cat "$work/out" >&2
    fail "the committed Translations.cpp is not what translation_table.py gives"
fi

# A copy of the generator, its table and its output, to part them on purpose.
copy=$work/copy
mkdir -p "$copy/app/application"
cp "$source_dir/.clang-format" "$copy/"
cp "$source_dir/app/application/"{make_translations.py,translation_table.py,Translations.cpp} "$copy/app/application/"
app=$copy/app/application
cp "$app/translation_table.py" "$work/table"
cp "$app/Translations.cpp" "$work/cpp"

check "$copy" || fail "the untouched copy does not pass: $(cat "$work/out")"

# expect_failure WHAT WORDS: the check fails and its message holds WORDS.
expect_failure() {
    if check "$copy"; then
        fail "$1 passes the check"
    elif ! grep -qF -- "$2" "$work/out"; then
        fail "$1: the message does not say '$2': $(cat "$work/out")"
    fi
    cp "$work/table" "$app/translation_table.py"
    cp "$work/cpp" "$app/Translations.cpp"
}

sed -i '0,/"Enveloppe"/s//"Enveloppes"/' "$app/translation_table.py"
expect_failure "a French word changed in the table only" "frenchText line 6"

sed -i 's/Poste restante/Poste restant/' "$app/Translations.cpp"
expect_failure "a French word changed in the file only" "'\"tab_Incoming\" = \"Poste restante\"'"

sed -i '0,/"tab_Note\\" = \\"Note\\"/s//"tab_Note\\" = \\"Notes\\"/' "$app/Translations.cpp"
expect_failure "an English word changed in the file only" "englishText line"

echo 'FRAMEWORK.append(("Quit", "Quitter"))' >>"$app/translation_table.py"
expect_failure "a text added to the table only" "frenchText line"

if [ -n "$clang_format" ]; then
    # The same texts, laid out as the generator writes them before formatting.
    (cd "$app" && "$python" make_translations.py >/dev/null)
    expect_failure "an unformatted file" "the layout differs"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "The translations agree with their table, and the check catches each parting."
