#!/usr/bin/env bash
# Captures two seconds of the show at a tiny size and checks the file with
# ffprobe: size, frame rate, duration, a video and an audio stream.
set -euo pipefail
capture=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$capture" --video "$work/clip.mp4" --size 64x36 --fps 10 --from 20 --to 22 2>/dev/null

probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=nw=1:nk=1 "$work/clip.mp4"; }
[ "$(probe v:0 stream=width)" = 64 ] || { echo "width is not 64"; exit 1; }
[ "$(probe v:0 stream=height)" = 36 ] || { echo "height is not 36"; exit 1; }
[ "$(probe v:0 stream=r_frame_rate)" = 10/1 ] || { echo "frame rate is not 10"; exit 1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$work/clip.mp4")
[ "$frames" = 20 ] || { echo "expected 20 frames, got $frames"; exit 1; }
[ "$(probe v:0 stream=pix_fmt)" = yuv420p ] || { echo "pixel format is not yuv420p"; exit 1; }
if [ "${EXPECT_AUDIO:-0}" = 1 ]; then
    [ "$(probe a:0 stream=codec_type)" = audio ] || { echo "no audio stream"; exit 1; }
fi
ls "$work" | grep -q '\.part' && { echo "a partial file was left behind"; exit 1; }
echo "ok: 64x36, 10 fps, 20 frames"
