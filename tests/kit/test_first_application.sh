#!/usr/bin/env bash
# Runs every command of the README's "Your first application" section, in
# order, as a new user would: from a folder standing in for the
# repository's (its build, samples and scripts), with a home folder of its
# own and the tests' Wine prefix. Then checks what the two runs left: the
# trace (the application ran, with and without stack switching, and ended
# by AutoStop) and the writable drive beside the data folder.
# Arguments: the source tree, the build folder that holds x86_64/.
set -uo pipefail
src=$1
builds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The section's commands: its indented lines, up to the next heading.
# After each run its trace is kept aside (the next run starts it afresh).
awk -v keep="$work" '/^## Your first application/ {on=1; next} /^## / {on=0}
     on && /^    [^ ]/ {sub(/^    /, ""); print; if ($0 ~ /wine64/) print "cp qztrace.txt \"" keep "/trace-" ++runs ".txt\""}' \
    "$src/README.md" >"$work/commands.sh"
[ -s "$work/commands.sh" ] || fail "no commands in the README's section"
grep -q "wine64" "$work/commands.sh" || fail "the section runs no simulator"

mkdir -p "$work/repo" "$work/home"
ln -s "$builds" "$work/repo/build"
ln -s "$src/samples" "$work/repo/samples"
ln -s "$src/scripts" "$work/repo/scripts"
. "$src/scripts/env.sh"  # the tests' prefix (K4X_WINEPREFIX) and locale
out=$work/out.txt
( cd "$work/repo" && HOME=$work/home timeout 600 bash -ex "$work/commands.sh" ) >"$out" 2>&1 ||
    { tail -40 "$out"; fail "a command of the section failed"; }

home=$work/home
for run in 1 2; do
    trace=$work/trace-$run.txt
    [ -f "$trace" ] || { tail -40 "$out"; fail "run $run left no trace"; }
    for text in "Executing K4X" "setting timer to kill app in 5000ms" "got autostop callback" \
                "Application has exited, starting cleanup"; do
        grep -q "$text" "$trace" || fail "run $run: '$text' is not in the trace"
    done
done
grep -q "Stack switching disabled" "$work/trace-1.txt" || fail "run 1 switched stacks"
grep -q "Stack switching enabled" "$work/trace-2.txt" || fail "run 2 did not switch stacks"
[ -d "$home/hello/build-ram" ] || fail "no RAM folder beside the data folder"
echo "the README's first application ran"
