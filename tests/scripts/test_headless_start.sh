#!/usr/bin/env bash
# scripts/headless stops at once, with the server's log, when Xvfb or
# PulseAudio ends instead of starting, and never runs the command then.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$work/bin"
# A stand-in server (Xvfb or pulseaudio): says why, runs what it was given
# and ends.
fake() { # NAME SHELL-CODE
  printf '#!/bin/bash\necho "%s: cannot start, fake"\n%s\nexit 1\n' "$1" "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

# what fails | stand-ins ("name|code") | with DISPLAY
cases=(
  "Xvfb ending at once|Xvfb|true|"
  "Xvfb ending after naming its display|Xvfb|echo 8765 >&3|"
  "PulseAudio ending at once|pulseaudio|true|"
  "PulseAudio ending at once, display given|pulseaudio|true|:8765"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what name code display <<<"$c"
  rm -f "$work"/bin/* "$work/ran"
  fake "$name" "$code"
  start=$SECONDS
  out=$(env -u DISPLAY ${display:+DISPLAY=$display} PATH="$work/bin:$PATH" K4X_WINEPREFIX="$work/prefix" \
        "$root/scripts/headless" touch "$work/ran" 2>&1)
  rc=$?
  [ $rc -ne 0 ] || fail "$what: headless answered 0: $out"
  grep -q "did not start" <<<"$out" || fail "$what: no reason given: $out"
  grep -q "$name: cannot start, fake" <<<"$out" || fail "$what: the server's log was not shown: $out"
  [ ! -e "$work/ran" ] || fail "$what: the command ran"
  # At once, not after the 30 s a server that never answers is given.
  [ $((SECONDS - start)) -lt 20 ] || fail "$what: took $((SECONDS - start)) s"
done
echo "ok"
