#!/bin/sh
# The media of the video tests, made from nothing: four colour bars (red,
# green, blue, white, 44 pixels each) and the frame number as eight 16x16
# squares in a black band (square i white when bit i of the number is
# set), 176x144 at 15 frames a second for 3 s, with a 1 kHz tone; as
# H.264 + AAC in MP4, H.263 + AAC and MPEG-4 + AAC in 3GP; for the
# benchmark 10 s of the picture alone at 30 frames a second, 176x144 and
# 640x480; a 64x64 JPEG of four quadrants (red, green / blue,
# white).
# make_media.sh OUTDIR
set -eu
out=$1
mkdir -p "$out"
video() { # size seconds [rate]
  bars=""
  w=$(( ${1%x*} / 4 ))
  i=0
  for c in red lime blue white; do
    bars="$bars,drawbox=x=$((i * w)):y=0:w=$w:h=ih:c=$c:t=fill"
    i=$((i + 1))
  done
  squares=",drawbox=x=24:y=64:w=128:h=16:c=black:t=fill"
  for b in 0 1 2 3 4 5 6 7; do
    squares="$squares,drawbox=x=$((24 + 16 * b)):y=64:w=16:h=16:c=white:t=fill:enable='mod(floor(n/$((1 << b)))\,2)'"
  done
  echo "color=c=black:s=$1:r=${3:-15}:d=$2$bars$squares"
}
tone="sine=frequency=1000:sample_rate=44100:duration=3"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i "$(video 176x144 3)" -f lavfi -i "$tone" -c:v libx264 -crf 12 -pix_fmt yuv420p \
   -c:a aac -b:a 128k -shortest "$out/clip.mp4"
ff -f lavfi -i "$(video 176x144 3)" -f lavfi -i "$tone" -c:v h263 -q:v 2 -c:a aac -b:a 128k -ac 1 \
   -shortest -f 3gp "$out/clip.3gp"
ff -f lavfi -i "$(video 176x144 3)" -f lavfi -i "$tone" -c:v mpeg4 -q:v 2 -c:a aac -b:a 128k -ac 1 \
   -shortest -f 3gp "$out/clip_mpeg4.3gp"
ff -f lavfi -i "$(video 640x480 10 30)" -c:v libx264 -crf 18 -pix_fmt yuv420p "$out/bench_640.mp4"
ff -f lavfi -i "$(video 176x144 10 30)" -c:v libx264 -crf 18 -pix_fmt yuv420p "$out/bench_176.mp4"
convert -size 32x32 xc:red xc:lime +append \( -size 32x32 xc:blue xc:white +append \) -append \
        -quality 100 -sampling-factor 1x1 "$out/quad.jpg"
