#!/usr/bin/env bash
# scripts/apt-get waits while another process holds a package-manager lock,
# says so once, runs apt-get once the lock is free, and gives up with its
# own message after the time-out.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'kill ${HOLD_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
lock=$work/lock-frontend
touch "$lock"

# Another package manager: takes the lock, says "held" once it has it and
# keeps it until told to let go.
hold() {
  coproc HOLD { flock "$lock" bash -c 'echo held; read -r _'; }
  local got=""
  read -r -t 60 -u "${HOLD[0]}" got
  [ "$got" = held ] || fail "the lock was not taken"
}
release() {
  local pid=$HOLD_PID
  echo >&"${HOLD[1]}"
  wait "$pid"
}

# Held until the script has said that it waits: it runs apt-get only once
# the lock is let go.
hold
mkfifo "$work/err"
K4X_APT_LOCKS="$work/none $lock" "$root/scripts/apt-get" --version >"$work/out" 2>"$work/err" &
apt=$!
exec 7<"$work/err"
said=""
read -r -t 60 -u 7 said || fail "nothing said while the lock was held"
grep -q "waiting for another package manager to release $lock" <<<"$said" || fail "no waiting message: $said"
[ ! -s "$work/out" ] || fail "apt-get ran while the lock was held: $(cat "$work/out")"
release
wait $apt
rc=$?
err="$said
$(cat <&7)"
exec 7<&-
out=$(cat "$work/out")
[ $rc -eq 0 ] || fail "apt-get after the wait answered $rc: $err $out"
[ "$(grep -c waiting <<<"$err")" -eq 1 ] || fail "waiting said more than once: $err"
grep -q "lock released after" <<<"$err" || fail "the release was not said: $err"
grep -q "^apt " <<<"$out" || fail "apt-get did not run: $out"

# Held longer than the time-out: gives up with 100 and says why.
hold
out=$(K4X_APT_LOCKS="$lock" K4X_APT_LOCK_TIMEOUT=1 "$root/scripts/apt-get" --version 2>&1)
rc=$?
release
[ $rc -eq 100 ] || fail "time-out answered $rc: $out"
grep -q "still held after 1s; giving up" <<<"$out" || fail "no give-up message: $out"
! grep -q "^apt " <<<"$out" || fail "apt-get ran while the lock was held: $out"
echo "ok"
