#!/usr/bin/env bash
# The README's "Your first application" right after scripts/demo, as a new
# user meets it: a fresh clone of the committed tree, scripts/demo (headless)
# and then the section's commands (test_first_application.sh). Before the
# demo has built anything an install is refused and copies nothing.
# Arguments: the source tree.
set -uo pipefail
src=$1
work=$(mktemp -d)
clone=$work/clone
cleanup() {
    WINEPREFIX=$clone/.wine-demo /usr/lib/wine/wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

git clone -q "$src" "$clone" || fail "no clone of $src"
# What the clone's first scripts/setup would build from Debian's source
# package (over the network): the source tree's build of it.
mkdir -p "$clone/build"
cp -a "$src/build/libjpeg-turbo" "$clone/build/" || fail "no libjpeg-turbo build in $src/build (run scripts/setup)"
log=$work/log.txt
# The demo's configuration, nothing built: the install refuses.
cmake -G Ninja -S "$clone" -B "$clone/build/x86_64" -DCMAKE_TOOLCHAIN_FILE="$clone/cmake/toolchain-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 || { cat "$log"; fail "the clone does not configure"; }
if cmake --install "$clone/build/x86_64" --prefix "$work/half" >"$log" 2>&1; then
    fail "an install before the build succeeded"
fi
grep -q "is not built whole" "$log" || { cat "$log"; fail "the refused install does not say why"; }
grep -q -- "--target k4x_deliverables" "$log" || { cat "$log"; fail "the refused install does not say what to build"; }
[ ! -e "$work/half" ] || fail "the refused install copied: $(cd "$work/half" && find . -type f | head)"

# The demo headless, in the clone's own prefix.
( cd "$clone" && env -u DISPLAY -u K4X_WINEPREFIX -u WINEPREFIX timeout 1500 scripts/demo ) >"$log" 2>&1 ||
    { tail -40 "$log"; fail "scripts/demo failed"; }
[ -f "$clone/build/demo.png" ] || { tail -40 "$log"; fail "scripts/demo saved no screenshot"; }

bash "$src/tests/kit/test_first_application.sh" "$clone" "$clone/build"
