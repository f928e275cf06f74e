#!/usr/bin/env bash
# Runs bench_frames on a display of its own, large enough for the zoom 2
# window of a 320 x 480 surface (640 x 960 client).
#   tests/e2e/bench_frames.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${K4X_BUILD_DIR:-$root/build}/x86_64
for n in $(seq 140 180); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
run=$(mktemp -d /tmp/k4x-bench.XXXXXX)
Xvfb "$display" -screen 0 1280x1200x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
xvfb=$!
openbox=""
trap 'kill $openbox $xvfb 2>/dev/null; wait $openbox $xvfb 2>/dev/null; rm -rf "$run"' EXIT
export DISPLAY=$display K4X_SOURCE_DIR=$root K4X_DIST_DIR=$build/QuorvexSystem
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
HOME=$run openbox >"$run/openbox.log" 2>&1 &
openbox=$!
"$root/scripts/headless" timeout 600 /usr/lib/wine/wine64 "$build/tests/e2e/bench_frames.exe" "$@"
