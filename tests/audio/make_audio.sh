#!/bin/sh
# The media of the audio tests, made from nothing: a 1 kHz tone at half
# full scale as WAV (sox), MP3, ADTS AAC and M4A (ffmpeg), AMR (GStreamer's
# AMR encoder: ffmpeg has none), a tune from the CSV beside this script as
# MIDI (csvmidi), and QCP files (make_qcp.py: no tool writes QCP).
# make_audio.sh OUTDIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
sox -n -r 44100 -c 1 -b 16 -e signed-integer "$out/tone.wav" synth 2 sine 1000 vol 0.5
sox -n -r 44100 -c 1 -b 16 -e signed-integer "$out/tone60.wav" synth 60 sine 1000 vol 0.5
sox -n -r 44100 -c 1 -b 16 -e signed-integer "$out/tone1.wav" synth 1 sine 1000 vol 0.5
tone="sine=frequency=1000:sample_rate=44100:duration=2"
ff -f lavfi -i "$tone" -af volume=4 -c:a libmp3lame -b:a 192k "$out/tone.mp3"
ff -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=60" -af volume=4 -c:a libmp3lame -b:a 192k \
   "$out/tone60.mp3"
ff -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=1" -af volume=4 -c:a libmp3lame -b:a 192k \
   "$out/tone1.mp3"
ff -f lavfi -i "$tone" -af volume=4 -c:a aac -b:a 192k -f adts "$out/tone.aac"
ff -f lavfi -i "$tone" -af volume=4 -c:a aac -b:a 192k "$out/tone.m4a"
# AMR-NB: the file magic, then the encoder's frames.
gst-launch-1.0 -q audiotestsrc freq=1000 volume=0.5 num-buffers=50 samplesperbuffer=320 ! \
  audio/x-raw,rate=8000,channels=1,format=S16LE ! amrnbenc band-mode=MR122 ! \
  filesink location="$out/tone.amr.frames"
{ printf '#!AMR\n'; cat "$out/tone.amr.frames"; } >"$out/tone.amr"
rm -f "$out/tone.amr.frames"
csvmidi "$here/tune.csv" "$out/tune.mid"
python3 "$here/make_qcp.py" "$out/tone.qcp" 2
python3 "$here/make_qcp.py" "$out/qcelp.qcp" 2 qcelp
python3 "$here/make_qcp.py" "$out/cut.qcp" 2 --truncate
python3 "$here/make_qcp.py" "$out/tone60.qcp" 60
# An MP4 whose only track is AMR.
ff -i "$out/tone.amr" -c:a copy -f 3gp "$out/amronly.3gp"
# The level each file decodes to, for the tests.
for f in tone.wav tone.mp3 tone.aac tone.m4a tone.amr; do
  db=$(ffmpeg -hide_banner -nostats -i "$out/$f" -af astats=measure_perchannel=none -f null - 2>&1 |
       sed -n 's/.*RMS level dB: *\([-0-9.]*\).*/\1/p' | tail -n 1)
  echo "$f $db"
done >"$out/levels.txt"
