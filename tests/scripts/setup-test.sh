#!/usr/bin/env bash
# Runs scripts/setup.sh against a make-believe package system: apt-get, apt-cache
# and dpkg-query are small scripts that keep the installed packages in a file,
# and PATH holds nothing else but the plain tools the script uses. Checks what
# it installs, what it tells a user without root, and how it waits for a lock.
# Usage: setup-test.sh SETUP-SCRIPT
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnil-setup-test.XXXXXX")
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

bin=$work/bin
mkdir -p "$bin"
for tool in bash env grep stat sleep cat mkdir rm; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
# Each make-believe tool starts with this: the shell itself, no env in between, and
# listed FILE NAME, whether the file lists the name on a line of its own.
preamble="#!$(command -v bash)
listed() { local line; [ -f \"\$1\" ] || return 1; while IFS= read -r line; do [ \"\$line\" = \"\$2\" ] && return 0; done <\"\$1\"; return 1; }"
# The package system: installed names in $STATE/installed, every apt-get call in $STATE/calls.
{
    echo "$preamble"
    cat <<'EOF'
shift 2
for package in "$@"; do
    listed "$STATE/installed" "$package" && printf '%s\tinstall ok installed\n' "$package"
done
exit 0
EOF
} >"$bin/dpkg-query"
{
    echo "$preamble"
    cat <<'EOF'
package=${*: -1}
if listed "$STATE/unknown" "$package"; then echo "  Candidate: (none)"; else echo "  Candidate: 1.0"; fi
# A version table follows, longer than a pipe holds: a reader that stops at the
# candidate breaks the pipe, as it can with the real apt-cache.
printf '     1.0 500\n        500 http://deb.debian.org/debian bookworm/main amd64 Packages\n%.0s' {1..4000}
EOF
} >"$bin/apt-cache"
{
    echo "$preamble"
    cat <<'EOF'
echo "$*" >>"$STATE/calls"
[ "${*: -1}" = update ] && exit 0
names=()
for argument in "$@"; do
    case $argument in -* | install | DPkg::*) ;; *) names+=("$argument") ;; esac
done
for name in "${names[@]}"; do
    listed "$STATE/broken" "$name" && { echo "E: $name is broken" >&2; exit 100; }
done
printf '%s\n' "${names[@]}" >>"$STATE/installed"
EOF
} >"$bin/apt-get"
{
    echo "$preamble"
    echo 'echo "${FAKE_UID:-0}"'
} >"$bin/id"
chmod +x "$bin"/*

# Runs the command until it succeeds, for at most the given seconds on the clock.
within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Every package the script names, from its own lists.
all_packages=$(bash -c '
    source <(sed -n "/^PROGRAM_PACKAGES=(/,/^)/p; /^TEST_PACKAGES=(/,/^)/p" "$0")
    printf "%s\n" "${PROGRAM_PACKAGES[@]}" "${TEST_PACKAGES[@]}"' "$setup")
[ "$(echo "$all_packages" | wc -l)" -gt 20 ] || fail "the package lists were not read"

# Runs the script in a fresh package system; its output in $work/out, status in $status.
run_setup() {
    export STATE=$work/state
    rm -rf "$STATE" && mkdir -p "$STATE" && : >"$STATE/calls"
    "$@"
}
setup_status() {
    status=0
    PATH=$bin TARNIL_SETUP_LOCK_FILES="${LOCK_FILES:-$work/no-lock}" "$setup" "$@" >"$work/out" 2>&1 || status=$?
}

echo "== nothing missing: nothing is called"
run_setup true
echo "$all_packages" >"$STATE/installed"
setup_status
[ $status -eq 0 ] || fail "a complete machine is not accepted ($status)"
[ ! -s "$STATE/calls" ] || fail "apt-get was called on a complete machine"

echo "== everything missing: one install, curl's OpenSSL flavour before JUCE"
run_setup true
setup_status
[ $status -eq 0 ] || { cat "$work/out"; fail "a plain install failed ($status)"; }
grep -q "All .* packages are installed" "$work/out" || fail "the success is not said"
[ "$(grep -c ' install ' "$STATE/calls")" -eq 1 ] || fail "not installed in one command"
install_line=$(grep ' install ' "$STATE/calls")
before_curl=${install_line%%libcurl4-openssl-dev*}
before_juce=${install_line%%juce-modules-source*}
[ "$before_curl" != "$install_line" ] && [ ${#before_curl} -lt ${#before_juce} ] ||
    fail "libcurl4-openssl-dev does not come before juce-modules-source"
grep -q "DPkg::Lock::Timeout=600" "$STATE/calls" || fail "apt-get does not wait for the lock"
for unused in pcscd vsmartcard-vpcd libpcsclite-dev; do
    ! grep -qw -- "$unused" "$STATE/calls" || fail "installs $unused, which nothing uses"
done
# The check of the translations against their table runs the generator and the formatter.
for wanted in python3 clang-format; do
    grep -qw -- "$wanted" "$STATE/calls" || fail "does not install $wanted, which the tests use"
done

echo "== the program alone: no test packages"
run_setup true
setup_status program
[ $status -eq 0 ] || fail "the program's set-up failed ($status)"
! grep -qw -e libgtest-dev -e xvfb -e clang "$STATE/calls" || fail "the program's set-up installs test packages"
grep -qw juce-modules-source "$STATE/calls" || fail "the program's set-up misses JUCE"

echo "== one broken and one unknown package: the others are installed, both are named"
run_setup true
echo libzbar-dev >"$STATE/broken"
echo xauth >"$STATE/unknown"
setup_status
[ $status -ne 0 ] || fail "a failed install is reported as success"
grep -q "still missing: xauth libzbar-dev$" "$work/out" || { cat "$work/out"; fail "the failed packages are not named"; }
grep -q "No package source offers: xauth" "$work/out" || fail "the unknown package is not named"
grep -qx juce-modules-source "$STATE/installed" || fail "the other packages were not installed"
! grep -qx xauth "$STATE/installed" || fail "the unknown name was passed to apt-get"

echo "== no root, no sudo: says what to run, installs nothing"
run_setup true
FAKE_UID=1000 setup_status
[ $status -ne 0 ] || fail "a user without root or sudo is told it worked"
grep -q "sudo is not installed" "$work/out" || fail "the missing sudo is not said"
grep -q "apt-get update && apt-get install -y --no-install-recommends g++ " "$work/out" ||
    fail "the command to run as root is not given"
[ ! -s "$STATE/calls" ] || fail "apt-get was called without root"

echo "== a held package lock: waits, says so, goes on once it is free"
run_setup true
# One package missing: what follows the wait is one install.
echo "$all_packages" | grep -vx xdotool >"$STATE/installed"
LOCK_FILES=$work/lock-frontend
: >"$LOCK_FILES"
# /proc/locks names a lock by its file's device and inode.
lock_id=$(printf '%02x:%02x:%s' $(stat -c '%Hd %Ld %i' "$LOCK_FILES"))
lock_seen() { grep -q " $lock_id " /proc/locks; }
# The holder is the locking process itself, so that ending it frees the lock.
hold_lock() { (exec 9>"$LOCK_FILES" && flock 9 && exec sleep 600) & }
hold_lock
holder=$!
within 120 lock_seen || fail "the holder did not take the lock"
# A wait shorter than the test's cap: a lock never seen free fails here, with words.
PATH=$bin STATE=$STATE TARNIL_SETUP_LOCK_FILES=$LOCK_FILES TARNIL_SETUP_LOCK_WAIT=180 "$setup" >"$work/out" 2>&1 &
waiting=$!
said_waiting() { grep -q "waiting for it, at most 180 s" "$work/out"; }
within 120 said_waiting || fail "the wait for the lock is not said"
[ ! -s "$STATE/calls" ] || fail "apt-get ran while the lock was held"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""
status=0
wait "$waiting" || status=$?
[ $status -eq 0 ] || { cat "$work/out"; fail "the set-up did not go on after the lock was freed ($status)"; }
grep -q "The package lock is free" "$work/out" || fail "the free lock is not said"
grep -q " install .*xdotool" "$STATE/calls" || fail "the missing package was not installed after the wait"

echo "== a lock held past the wait: gives up and says why"
hold_lock
holder=$!
within 120 lock_seen || fail "the holder did not take the lock"
run_setup true
status=0
PATH=$bin STATE=$STATE TARNIL_SETUP_LOCK_FILES=$LOCK_FILES TARNIL_SETUP_LOCK_WAIT=0 "$setup" >"$work/out" 2>&1 ||
    status=$?
[ $status -ne 0 ] || fail "a held lock past the wait is reported as success"
grep -q "still held after 0 s" "$work/out" || fail "the given-up wait is not said"
[ ! -s "$STATE/calls" ] || fail "apt-get ran while the lock was held"

echo "== looks slower than the wait: the wait is measured on the clock"
# Each look at the lock takes 3 s, longer than the whole wait: the set-up gives up at
# its first look after the wait began, not after counting sleeps that took longer.
run_setup true
slow=$work/slow
mkdir -p "$slow"
{
    echo "#!$(command -v bash)"
    echo "echo look >>\"\$STATE/looks\"; $(command -v sleep) 3; exec $(command -v stat) \"\$@\""
} >"$slow/stat"
chmod +x "$slow/stat"
status=0
PATH=$slow:$bin STATE=$STATE TARNIL_SETUP_LOCK_FILES=$LOCK_FILES TARNIL_SETUP_LOCK_WAIT=2 "$setup" >"$work/out" 2>&1 ||
    status=$?
[ $status -ne 0 ] || fail "a held lock past a wait of slow looks is reported as success"
grep -q "still held after 2 s" "$work/out" || { cat "$work/out"; fail "the given-up wait is not said"; }
looks=$(grep -c look "$STATE/looks" || true)
[ "$looks" -eq 2 ] || fail "the wait took $looks looks of 3 s where it was to last 2 s"

if [ $failures -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all checks hold"
