#!/usr/bin/env bash
# The start-up benchmark: bench_startup.exe (launch to the first
# k4xSurfaceShow against a bare window, and the largest gaps in the
# simulator's trace), then runs under Wine's own time stamps, which also
# show what happens before the trace file exists: loading the runtime
# library and its imports, the X11 driver, RichEd20, the device
# configuration. Not a test.
#   tests/system/bench_startup.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${K4X_BUILD_DIR:-$root/build}/x86_64
runs=${1:-5}
export K4X_SOURCE_DIR=$root K4X_DIST_DIR=$build/QuorvexSystem
. "$root/scripts/env.sh"
work=$(mktemp -d /tmp/k4x-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
cat >"$work/phases.sh" <<PHASES
#!/usr/bin/env bash
set -u
"$K4X_WINE" "$build/tests/system/bench_startup.exe" $runs
dir=\$(mktemp -d "$work/run.XXXXXX")
mkdir -p "\$dir/work" "\$dir/data"
cp -r "$build/QuorvexSystem/." "\$dir/"
cp "$build/tests/system/sysapps/sys_firstshow.k86" "\$dir/data/"
printf '[k4x]\n' >"\$dir/data/app.vfg"
win=\$("$K4X_WINE" winepath -w "\$dir" 2>/dev/null | tr -d '\r')
echo
echo "Phases under Wine's time stamps (ms, each ending at the named event):"
for i in \$(seq $runs); do
  rm -rf "\$dir/data-ram" "\$dir/work/qztrace.txt"
  ( cd "\$dir/work" && WINEDEBUG=+timestamp,+loaddll,+debugstr timeout 60 "$K4X_WINE" ../QuorvexSystem.exe \
      "--dll=\$win\\\\data\\\\sys_firstshow.k86" "--data=\$win\\\\data" --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1 \
      2>"\$dir/wine.txt" ) || true
  awk -F: 'BEGIN { n = split("QuorvexSystem.exe|QuorvexSystem.dll|winex11.drv|RichEd20.dll|waiting for F5|as RAM drive|k4x.vfg|Memory free|Calling k4xDeviceInit()|displaying splash|k4xExecDoExecuteLoop|Executing K4X|shown.txt", k, "|")
                   split("exe loaded|runtime library and its imports|X11 driver|RichEd20 and its imports|device configuration (k4xExecInit)|command line and data folders|settings files|k4x.vfg and app.vfg|main window|remaining services|splashes|application load and heaps|first show", name, "|") }
       { for (i = 1; i <= n; i++) if (!(i in t) && index(\$0, k[i])) t[i] = \$1 }
       END { printf "run:"; for (i = 2; i <= n; i++) printf " %s=%.0f;", name[i], (t[i] - t[i-1]) * 1000
             printf " total from exe load=%.0f\n", (t[n] - t[1]) * 1000 }' "\$dir/wine.txt"
done
PHASES
chmod +x "$work/phases.sh"
"$root/scripts/headless" "$work/phases.sh"
