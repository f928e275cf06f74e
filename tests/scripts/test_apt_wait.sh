#!/usr/bin/env bash
# scripts/apt-get waits while another process holds a package-manager lock,
# says so once, runs apt-get once the lock is free, and gives up with its
# own message after the time-out.
set -uo pipefail
root=$1
work=$(mktemp -d)
holder=""
trap 'kill $holder 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
lock=$work/lock-frontend
touch "$lock"

# Held for 2 s: waits, then runs apt-get.
flock "$lock" sleep 2 & holder=$!
sleep 0.3
start=$SECONDS
out=$(K4X_APT_LOCKS="$work/none $lock" "$root/scripts/apt-get" --version 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "apt-get after the wait answered $rc: $out"
[ $((SECONDS - start)) -ge 1 ] || fail "did not wait: $out"
grep -q "waiting for another package manager to release $lock" <<<"$out" || fail "no waiting message: $out"
[ "$(grep -c waiting <<<"$out")" -eq 1 ] || fail "waiting said more than once: $out"
grep -q "^apt " <<<"$out" || fail "apt-get did not run: $out"
wait $holder

# Held longer than the time-out: gives up with 100 and says why.
flock "$lock" sleep 5 & holder=$!
sleep 0.3
out=$(K4X_APT_LOCKS="$lock" K4X_APT_LOCK_TIMEOUT=1 "$root/scripts/apt-get" --version 2>&1)
rc=$?
[ $rc -eq 100 ] || fail "time-out answered $rc: $out"
grep -q "still held after 1s; giving up" <<<"$out" || fail "no give-up message: $out"
! grep -q "^apt " <<<"$out" || fail "apt-get ran while the lock was held: $out"
echo "ok"
