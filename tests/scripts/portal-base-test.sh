#!/bin/sh
# The portal base chosen when configuring: plain http:// only to this machine, https:// anywhere.
# Usage: portal-base-test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The check on its own, for a table of bases: "ok" or "refused".
check() {
    expected=$1
    base=$2
    if cmake -DTARNIL_PORTAL_BASE="$base" -P "$source_dir/cmake/TarnilPortalBase.cmake" >"$work/out" 2>&1; then
        got=ok
    else
        got=refused
    fi
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $base: expected $expected, got $got"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}
check ok http://127.0.0.1:47080/portal
check ok http://127.1.2.3/portal
check ok http://localhost:8080/portal
check ok http://LocalHost/portal
check ok "http://[::1]:47080/portal"
check ok https://portal.example.org/portal
check ok https://portal.example.org:8443/portal
check refused http://portal.example.org/portal
check refused http://10.0.0.1:80/portal
check refused http://127.0.0.1.example.org/portal
check refused http://localhost.example.org/portal
check refused http://127.300.0.1/portal
check refused "http://[::2]/portal"
check refused ftp://portal.example.org/portal

# The project itself, configured both ways: the refused base configures the accepted one's tree again, whose
# compiler and package checks are cached, so that the test's work is one configure and not two.
configure() {
    cmake -S "$source_dir" -B "$work/build" -G Ninja -DTARNIL_TESTS=OFF -DTARNIL_PORTAL_BASE="$2" >"$work/$1.log" 2>&1
}
if ! configure loopback http://127.0.0.1:47080/portal; then
    echo "FAIL: the loopback base was refused"
    tail -20 "$work/loopback.log"
    failures=$((failures + 1))
fi
if configure remote http://portal.example.org/portal; then
    echo "FAIL: a plain http:// base on another host was configured"
    failures=$((failures + 1))
elif ! grep -q "https://" "$work/remote.log"; then
    echo "FAIL: the refusal does not name https://"
    cat "$work/remote.log"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "portal base checks passed"
exit "$failures"
