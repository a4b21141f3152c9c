#!/usr/bin/env bash
# Captures two seconds of the show at a small size and checks the file as a
# user would: ffprobe's size, frame rate, frame count and streams, and the
# frame at a given time against the single picture of that time.
set -euo pipefail
capture=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The outro: its star turns, so frames half a second apart differ.
"$capture" --video "$work/clip.mp4" --size 160x90 --fps 10 --from 150 --to 152 2>/dev/null

probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=nw=1:nk=1 "$work/clip.mp4"; }
[ "$(probe v:0 stream=width)" = 160 ] || fail "width is not 160"
[ "$(probe v:0 stream=height)" = 90 ] || fail "height is not 90"
[ "$(probe v:0 stream=r_frame_rate)" = 10/1 ] || fail "frame rate is not 10"
[ "$(probe v:0 stream=pix_fmt)" = yuv420p ] || fail "pixel format is not yuv420p"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
         -of default=nw=1:nk=1 "$work/clip.mp4")
[ "$frames" = 20 ] || fail "expected 20 frames, got $frames"
[ "$(probe a:0 stream=codec_type)" = audio ] || fail "no audio stream"
if ls "$work" | grep -q -e '\.part' -e '\.sound\.wav'; then fail "a temporary file was left behind"; fi

# Frame 10 shows show time 151 s. The video is lossy, so compare by PSNR: it
# must be close to the still of 151 s and clearly closer than to 150.5 s.
psnr() {
    ffmpeg -v info -i "$1" -i "$2" -lavfi psnr -f null - 2>&1 |
        sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p'
}
ffmpeg -v error -ss 1.0 -i "$work/clip.mp4" -frames:v 1 "$work/frame.png"
"$capture" --png "$work/at151.png" --time 151 --size 160x90 2>/dev/null
"$capture" --png "$work/at150.5.png" --time 150.5 --size 160x90 2>/dev/null
same=$(psnr "$work/frame.png" "$work/at151.png")
other=$(psnr "$work/frame.png" "$work/at150.5.png")
awk -v s="$same" -v o="$other" 'BEGIN { exit !(s == "inf" || (s >= 30 && s > o + 2)) }' ||
    fail "the frame at 151 s does not match its still (PSNR $same dB; 150.5 s gives $other dB)"
echo "ok: 160x90, 10 fps, 20 frames, audio; frame at 151 s matches (PSNR $same dB vs $other dB)"
