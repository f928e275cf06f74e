#!/usr/bin/env bash
# scripts/setup makes a Wine prefix only where there is none or an empty
# folder, and redoes only one it left half-made: a folder with anything
# else in it (a user's own prefix) is refused, untouched, with a message
# saying how to go on. Two setups started at once make the prefix once.
set -uo pipefail
root=$1
work=$(mktemp -d)
cleanup() {
  for p in "$work"/*/; do WINEPREFIX=$p /usr/lib/wine/wineserver -k >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
setup() { K4X_WINEPREFIX=$1 "$root/scripts/setup" --if-needed; }
complete() { # prefix
  [ -f "$1/.k4x-ready" ] && [ ! -e "$1/.k4x-making" ] && [ -f "$1/system.reg" ]
}

# Someone else's, in several shapes: refused before anything is done.
mkdir -p "$work/foreign/drive_c" "$work/hidden"
echo "the user's" >"$work/foreign/drive_c/keep.txt"
echo "the user's" >"$work/hidden/.keep"
echo "the user's" >"$work/afile"
for prefix in "$work/foreign" "$work/hidden" "$work/afile"; do
  out=$(setup "$prefix" 2>&1) && fail "setup accepted $prefix: $out"
  grep -q "$prefix is not empty and was not made by scripts/setup" <<<"$out" || fail "no reason given for $prefix: $out"
  grep -q "point K4X_WINEPREFIX at an empty or new folder" <<<"$out" || fail "no way on given for $prefix: $out"
  grep -q "creating" <<<"$out" && fail "setup went on making $prefix: $out"
done
[ "$(cat "$work/foreign/drive_c/keep.txt")" = "the user's" ] || fail "the foreign prefix's file changed"
[ "$(ls -A "$work/foreign")" = "drive_c" ] || fail "something was added to the foreign prefix: $(ls -A "$work/foreign")"
[ "$(cat "$work/hidden/.keep")" = "the user's" ] || fail "the hidden file changed"
[ "$(cat "$work/afile")" = "the user's" ] || fail "the file in the prefix's place changed"

# An empty folder is made into a prefix, once, by two setups at the same time.
mkdir "$work/empty"
setup "$work/empty" >"$work/one.log" 2>&1 & one=$!
setup "$work/empty" >"$work/two.log" 2>&1 & two=$!
wait $one || fail "the first setup failed: $(cat "$work/one.log")"
wait $two || fail "the second setup failed: $(cat "$work/two.log")"
complete "$work/empty" || fail "the empty folder is not a complete prefix: $(ls -A "$work/empty")"
[ "$(cat "$work/one.log" "$work/two.log" | grep -c "creating the Wine prefix")" -eq 1 ] ||
  fail "the prefix was not made exactly once: $(cat "$work/one.log" "$work/two.log")"
out=$(setup "$work/empty" 2>&1) || fail "setup refused the prefix it made: $out"

# A half-made one of its own (a setup stopped during wineboot) is redone.
mkdir -p "$work/half/drive_c"
: >"$work/half/.k4x-making"
echo stale >"$work/half/drive_c/stale.txt"
out=$(setup "$work/half" 2>&1) || fail "the half-made prefix was not redone: $out"
grep -q "redoing the half-made Wine prefix" <<<"$out" || fail "no redo said: $out"
complete "$work/half" || fail "the redone prefix is not complete: $(ls -A "$work/half")"
[ ! -e "$work/half/drive_c/stale.txt" ] || fail "the half-made prefix's leftovers survived"
echo "ok"
