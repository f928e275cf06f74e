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
