#!/usr/bin/env bash
# scripts/headless --help (or -h) prints its usage and starts nothing; with
# no command it prints the usage as an error.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$work/bin"
# Stand-in servers that say when they were started.
for server in Xvfb pulseaudio; do
    printf '#!/bin/bash\ntouch "%s/started"\nexit 1\n' "$work" >"$work/bin/$server"
    chmod +x "$work/bin/$server"
done
run() { env -u DISPLAY PATH="$work/bin:$PATH" K4X_WINEPREFIX="$work/prefix" "$root/scripts/headless" "$@"; }

for flag in --help -h; do
    out=$(run "$flag" 2>"$work/err")
    rc=$?
    [ $rc -eq 0 ] || fail "$flag: exit $rc: $out $(cat "$work/err")"
    [[ "$out" == "scripts/headless COMMAND...: runs COMMAND"* ]] || fail "$flag: no usage: $out"
    [[ "$out" == *"import -window root"* ]] || fail "$flag: the usage lacks the screenshot form: $out"
    [ ! -s "$work/err" ] || fail "$flag: said on stderr: $(cat "$work/err")"
done
err=$(run 2>&1 >/dev/null)
rc=$?
[ $rc -eq 2 ] || fail "no command: exit $rc"
[[ "$err" == "scripts/headless COMMAND...:"* ]] || fail "no command: no usage on stderr: $err"
[ ! -e "$work/started" ] || fail "a server was started"
[ ! -e "$work/prefix" ] || fail "a prefix was made"
echo "usage printed, nothing started"
