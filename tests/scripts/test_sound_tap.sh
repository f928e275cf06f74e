#!/usr/bin/env bash
# scripts/sound-tap against a stand-in sink: a writer that plays numbered
# frames (one 32-bit counter per stereo frame, 44100 a second) into the
# fifo. A capture holds every frame played from its start to its stop and
# no other, also when the tap is held back for a second meanwhile (a
# loaded machine): nothing dropped, nothing repeated, nothing missing at
# the end; the tap answers each request.
set -uo pipefail
root=$1
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkfifo "$dir/out.fifo"
# The writer says after each piece how many frames it has played; like
# PulseAudio's pipe sink it drops a piece the full pipe has no room for.
python3 - "$dir" <<'PY' &
import fcntl, os, struct, sys, time
d = sys.argv[1]
out = os.open(os.path.join(d, "out.fifo"), os.O_WRONLY)
fcntl.fcntl(out, fcntl.F_SETFL, fcntl.fcntl(out, fcntl.F_GETFL) | os.O_NONBLOCK)
n, t0 = 0, time.monotonic()
while time.monotonic() - t0 < 50:
    try:
        os.write(out, b"".join(struct.pack("<I", i) for i in range(n, n + 441)))
    except BlockingIOError:
        pass
    n += 441
    with open(os.path.join(d, "played.tmp"), "w") as f:
        f.write(str(n))
    os.replace(os.path.join(d, "played.tmp"), os.path.join(d, "played"))
    time.sleep(max(0.0, t0 + n / 44100 - time.monotonic()))
PY
pids+=($!)
"$root/scripts/sound-tap" "$dir/out.fifo" "$dir" &
tap=$!
pids+=($tap)

played() { cat "$dir/played" 2>/dev/null || echo 0; }
# Waits up to 20 s for the tap's answer.
answered() {
  for _ in $(seq 2000); do
    [ "$(cat "$dir/capture.state" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.01
  done
  return 1
}
until [ "$(played)" -gt 4410 ]; do sleep 0.01; done

before=$(played)
echo token-1 >"$dir/capture.on.tmp" && mv "$dir/capture.on.tmp" "$dir/capture.on"
answered "recording token-1" || fail "no answer to the start: $(cat "$dir/capture.state" 2>&1)"
after=$(played)
# Held back for a second: 176400 bytes wait in the pipe meanwhile.
kill -STOP "$tap"
target=$(($(played) + 44100))
until [ "$(played)" -ge "$target" ]; do sleep 0.01; done
last=$(played)
rm "$dir/capture.on"
kill -CONT "$tap"
answered "stopped token-1" || fail "no answer to the stop: $(cat "$dir/capture.state" 2>&1)"

python3 - "$dir/capture.raw" "$before" "$after" "$last" <<'PY' || exit 1
import struct, sys
raw = open(sys.argv[1], "rb").read()
before, after, last = (int(a) for a in sys.argv[2:])
frames = struct.unpack("<%dI" % (len(raw) // 4), raw[: len(raw) // 4 * 4])
if not frames:
    sys.exit("FAIL: nothing recorded")
gaps = [i for i in range(1, len(frames)) if frames[i] != frames[i - 1] + 1]
if gaps:
    sys.exit("FAIL: frame %d follows frame %d" % (frames[gaps[0]], frames[gaps[0] - 1]))
if frames[0] < before:
    sys.exit("FAIL: frame %d was played before the start (%d)" % (frames[0], before))
if frames[0] > after:
    sys.exit("FAIL: frames from %d on were played after the answer, the recording starts at %d" % (after, frames[0]))
if frames[-1] < last - 1:
    sys.exit("FAIL: the recording ends at frame %d, frames up to %d were played before the stop" % (frames[-1], last - 1))
print("recorded frames %d-%d of those played from %d to %d" % (frames[0], frames[-1], before, last))
PY

# A second capture after the first starts afresh.
echo token-2 >"$dir/capture.on.tmp" && mv "$dir/capture.on.tmp" "$dir/capture.on"
answered "recording token-2" || fail "no answer to the second start"
rm "$dir/capture.on"
answered "stopped token-2" || fail "no answer to the second stop"
[ "$(stat -c %s "$dir/capture.raw")" -lt 176400 ] || fail "the second recording holds the first"
echo "the tap records from the start to the stop"
