# Sourced by the project's scripts: where Wine and its prefix are, and the
# locale everything runs under.
K4X_ROOT=${K4X_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${K4X_WINEPREFIX:-$K4X_ROOT/.wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}
K4X_WINE=/usr/lib/wine/wine64
# Wine maps file names through the Unix locale: without a UTF-8 one (no
# locale set at all in a minimal container or a plain ssh session) a
# non-ASCII file name cannot be created. C.UTF-8 exists on every Debian.
export LC_ALL=C.UTF-8
unset LANGUAGE
# A test CTest gave a display slot of the headless environment's
# (scripts/headless with K4X_DISPLAYS) runs on that slot's display, in
# its prefix. Only a display is replaced: a command the test runs without
# one (env -u DISPLAY) stays without.
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" ] && [ -n "${K4X_HEADLESS_DIR:-}" ] && [ -n "${DISPLAY:-}" ]; then
  k4x_slot=${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}
  k4x_slot=${k4x_slot%%,*}
  if [ -f "$K4X_HEADLESS_DIR/slots/$k4x_slot" ]; then
    while IFS== read -r k4x_key k4x_value; do export "$k4x_key=$k4x_value"; done <"$K4X_HEADLESS_DIR/slots/$k4x_slot"
    export K4X_WINEPREFIX=$WINEPREFIX
  fi
fi
