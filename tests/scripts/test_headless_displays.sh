#!/usr/bin/env bash
# The headless environment's display slots (K4X_DISPLAYS): each slot is a
# display of its own with a prefix of its own, a marked copy of the tests'
# prefix, offered to CTest in the resource file; the slot a test gets
# moves it there (scripts/env.sh); at the end every slot's wineserver is
# stopped and a user's is left alone.
set -uo pipefail
root=$1
user=$(mktemp -d)
cleanup() { WINEPREFIX=$user /usr/lib/wine/wineserver -k >/dev/null 2>&1; rm -rf "$user"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=${K4X_WINEPREFIX:-$root/.wine-test}
[ -f "$prefix/.k4x-ready" ] || { echo "the tests' prefix $prefix is not set up"; exit 77; }
WINEPREFIX=$user /usr/lib/wine/wineserver -p || fail "no wineserver for the user's prefix"
seen=$(mktemp)
K4X_WINEPREFIX=$prefix K4X_DISPLAYS=2 "$root/scripts/headless" bash -c '
  set -e
  dir=$K4X_HEADLESS_DIR
  grep -q "\"id\":\"1\"" "$dir/resources.json"
  first=$(CTEST_RESOURCE_GROUP_0_DISPLAY=id:0,slots:1 bash -c ". \"$1/scripts/env.sh\"; echo \$DISPLAY \$WINEPREFIX")
  second=$(CTEST_RESOURCE_GROUP_0_DISPLAY=id:1,slots:1 bash -c ". \"$1/scripts/env.sh\"; echo \$DISPLAY \$WINEPREFIX")
  echo "$first" >"$2"; echo "$second" >>"$2"
  DISPLAY=${second%% *} xdpyinfo >/dev/null
' - "$root" "$seen" || fail "the headless run with two displays failed: $(cat "$seen")"
read -r d0 p0 < <(sed -n 1p "$seen")
read -r d1 p1 < <(sed -n 2p "$seen")
rm -f "$seen"
[ "$p0" = "$prefix" ] || fail "slot 0 runs in $p0, not the tests' prefix"
[ "$p1" = "$prefix-display1" ] || fail "slot 1 runs in $p1"
[ "$d0" != "$d1" ] || fail "both slots on display $d0"
[ -f "$p1/.k4x-copy-of" ] || fail "the copy $p1 carries no mark"
WINEPREFIX=$p1 /usr/lib/wine/wineserver -k 2>/dev/null && fail "the copy's wineserver was left running"
WINEPREFIX=$user /usr/lib/wine/wineserver -k || fail "the user's wineserver was stopped"
echo "two slots on $d0 and $d1; the copy's server stopped, the user's survived"
