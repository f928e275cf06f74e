#!/usr/bin/env bash
# A test run, a benchmark, a soak or a headless demo leaves a simulator the
# user has open alone: each runs Wine in a prefix of its own, and the
# headless environment stops only the wineserver of that prefix, never that
# of the project's prefix (.wine) or of the user's K4X_WINEPREFIX.
set -uo pipefail
root=$1
work=$(mktemp -d)
user=$work/user
servers=()
cleanup() {
  for p in "${servers[@]}"; do WINEPREFIX=$p /usr/lib/wine/wineserver -k >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
serve() { mkdir -p "$1" && WINEPREFIX=$1 /usr/lib/wine/wineserver -p && servers+=("$1") || fail "no wineserver for $1"; }
# wineserver -k answers 0 only when there was a server to stop.
survived() { WINEPREFIX=$1 /usr/lib/wine/wineserver -k || fail "$2 stopped the wineserver of $1"; }

tests_prefix=${K4X_WINEPREFIX:-$root/.wine-test}
[ "$tests_prefix" != "$root/.wine" ] || fail "the tests run in the project's own prefix $tests_prefix"
[ -f "$tests_prefix/.k4x-ready" ] || { echo "the tests' prefix $tests_prefix is not set up"; exit 77; }
serve "$user"
K4X_WINEPREFIX=$tests_prefix "$root/scripts/headless" true || fail "the headless run failed"
survived "$user" "the tests' headless run"

# The other scripts run from a copy of scripts/ whose tree has the tests'
# prefix in place of each script's own, with a user's simulator on the
# copy's .wine and another on the user's own prefix named by
# K4X_WINEPREFIX (both made by scripts/setup). cmake is a stand-in that
# builds nothing, so each script goes straight to Wine and fails there at
# once (no programs): enough to start and stop its headless environment.
copy=$work/tree
mkdir -p "$copy/build/libjpeg-turbo" "$work/build/x86_64/QuorvexSystem" "$work/bin"
cp -a "$root/scripts" "$copy/"
: >"$copy/build/libjpeg-turbo/.built"
for own in .wine-bench .wine-soak .wine-demo; do ln -s "$tests_prefix" "$copy/$own"; done
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
for script in "bench ddraw" "soak 1" "demo"; do
  for p in "$copy/.wine" "$user"; do
    rm -rf "$p"
    serve "$p"
    : >"$p/.k4x-ready"
  done
  before=$(ls -A "$copy/.wine" "$user")
  rm -rf "$work/build/x86_64/bench"
  # shellcheck disable=SC2086
  env -u DISPLAY K4X_WINEPREFIX="$user" PATH="$work/bin:$PATH" K4X_BUILD_DIR="$work/build" \
    "$copy/scripts/"$script >"$work/run.log" 2>&1
  # Wine's word on the missing program: the script got as far as Wine.
  grep -qs 'wine: failed to open "' "$work/run.log" "$work/build/x86_64/bench/"*.txt ||
    fail "scripts/$script did not run Wine: $(cat "$work/run.log")"
  [ "$(ls -A "$copy/.wine" "$user")" = "$before" ] ||
    fail "scripts/$script ran Wine in a user's prefix: $(ls -A "$copy/.wine" "$user")"
  survived "$copy/.wine" "scripts/$script"
  survived "$user" "scripts/$script"
done
echo "the user's wineservers survived"
