#!/usr/bin/env bash
# A test run leaves a simulator the user has open alone: the headless
# environment the tests run in stops the wineserver of the tests' own
# prefix only, never that of another prefix (the user's).
set -uo pipefail
root=$1
user=$(mktemp -d)
cleanup() { WINEPREFIX=$user /usr/lib/wine/wineserver -k >/dev/null 2>&1; rm -rf "$user"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

WINEPREFIX=$user /usr/lib/wine/wineserver -p || fail "no wineserver for the user's prefix"
tests_prefix=${K4X_WINEPREFIX:-$root/.wine-test}
[ "$tests_prefix" != "$root/.wine" ] || fail "the tests run in the project's own prefix $tests_prefix"
K4X_WINEPREFIX=$tests_prefix "$root/scripts/headless" true || fail "the headless run failed"
# wineserver -k answers 0 only when there was a server to stop.
WINEPREFIX=$user /usr/lib/wine/wineserver -k || fail "the user's wineserver was stopped"
echo "the user's wineserver survived"
