# Sourced by the project's scripts: where Wine and its prefix are.
K4X_ROOT=${K4X_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${K4X_WINEPREFIX:-$K4X_ROOT/.wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}
K4X_WINE=/usr/lib/wine/wine64
