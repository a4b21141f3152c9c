#!/usr/bin/env bash
# Parts captured with --part and joined with --join, as a user would: two
# H.264 parts join into a video that ffmpeg plays without an error, with all
# frames and its sound; a missing, duplicated, mismatched or cut-short part
# gets one line naming it, exit 1 and no file, as do a part that is the
# output, a folder and an output folder that is not there; parts that cannot
# be made are refused before anything is drawn. The sound of a span is checked too.
set -uo pipefail
capture=$1
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts="$work/parts"
out="$work/out"
mkdir "$parts" "$out" "$parts/folder"

# The outro, 2 s at 10 fps: 20 frames, 10 a part.
span=(--size 160x90 --from 150 --to 152)
for k in 0 1; do
    "$capture" --video "$parts/p$k.mp4" --part "$k/2" --fps 10 "${span[@]}" 2>/dev/null ||
        fail "part $k/2 was not captured"
done
# Part 1 as if captured at 15 fps: its tag says so (a copy, nothing drawn again).
tag=$(ffprobe -v error -show_entries format_tags=tarsk_part -of default=nw=1:nk=1 "$parts/p1.mp4")
grep -q ';fps=10;' <<<"$tag" || fail "part 1's tag does not give its fps: $tag"
ffmpeg -v error -i "$parts/p1.mp4" -c copy -map_metadata -1 -movflags +use_metadata_tags \
    -metadata "tarsk_part=${tag/;fps=10;/;fps=15;}" "$parts/fps15.mp4"
# ... and as if drawn by another build of the tool.
ffmpeg -v error -i "$parts/p1.mp4" -c copy -map_metadata -1 -movflags +use_metadata_tags \
    -metadata "tarsk_part=${tag%;build=*};build=0ther" "$parts/otherbuild.mp4"
size=$(stat -c %s "$parts/p1.mp4")
head -c $((size / 2)) "$parts/p1.mp4" >"$parts/short.mp4"

"$capture" --join "$out/joined.mp4" "$parts/p1.mp4" "$parts/p0.mp4" 2>/dev/null ||
    fail "the parts did not join"
errors=$(ffmpeg -v error -i "$out/joined.mp4" -f null - 2>&1)
[ -z "$errors" ] || fail "the joined video does not play cleanly: $errors"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
         -of default=nw=1:nk=1 "$out/joined.mp4")
[ "$frames" = 20 ] || fail "expected 20 frames, got $frames"
[ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_type -of default=nw=1:nk=1 \
     "$out/joined.mp4")" = audio ] || fail "the joined video has no sound"
tags=$(ffprobe -v error -show_entries format_tags -of default=nw=1 "$out/joined.mp4")
if grep -qi tarsk_part <<<"$tags"; then fail "the joined video still says it is a part"; fi
rm "$out/joined.mp4"

# The sound of a span is the slice of the song's WAV from 0, to the sample
# (150.5 s is sample 6637050 of 44100 Hz stereo, 4 bytes a frame).
"$capture" --wav "$work/whole.wav" --seconds 152 2>/dev/null
"$capture" --wav "$work/span.wav" --from 150.5 --to 152 2>/dev/null
[ "$(stat -c %s "$work/span.wav")" -eq $((44 + 66150 * 4)) ] || fail "the span's WAV is not 1.5 s long"
cmp -s -n $((66150 * 4)) -i 44:$((44 + 6637050 * 4)) "$work/span.wav" "$work/whole.wav" ||
    fail "the span's WAV is not the slice of the whole song's"
rm "$work/whole.wav" "$work/span.wav"

cp "$parts/p0.mp4" "$work/p0.mp4"
listing=$(ls "$parts")
# args | exit status | what the one line says
while IFS='|' read -r args status wants; do
    read -ra words <<<"$args"
    err=$(cd "$parts" && timeout 60 "$capture" "${words[@]/#@/$out/}" 2>&1 >/dev/null); rc=$?
    [ $rc -eq "$status" ] || fail "$args: exited $rc, not $status: $err"
    # A refused join is one line; a refused command line may add the usage.
    if [ "$status" -eq 1 ]; then
        [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$args: not one line: $err"
    fi
    head -n 1 <<<"$err" | grep -qF "tarsk-capture: " || fail "$args: no message: $err"
    head -n 1 <<<"$err" | grep -qF -- "$wants" || fail "$args: no '$wants' in: $err"
    [ -z "$(ls -A "$out")" ] || fail "$args: left $(ls -A "$out")"
    [ "$(ls "$parts")" = "$listing" ] || fail "$args: changed the parts: $(ls "$parts")"
    cmp -s "$parts/p0.mp4" "$work/p0.mp4" || fail "$args: changed p0.mp4"
done <<'CASES'
--join @x.mp4 p0.mp4|1|1 of 2 parts missing (part 1)
--join @x.mp4 p0.mp4 p1.mp4 p0.mp4|1|p0.mp4 and p0.mp4 are both part 0/2
--join @x.mp4 p0.mp4 fps15.mp4|1|fps15.mp4 does not match p0.mp4 (fps 15, not 10)
--join @x.mp4 p0.mp4 otherbuild.mp4|1|otherbuild.mp4 does not match p0.mp4 (build 0ther, not
--join @x.mp4 p0.mp4 short.mp4|1|short.mp4 is cut short (it ends inside its container)
--join p0.mp4 p0.mp4 p1.mp4|1|the output 'p0.mp4' is the part 'p0.mp4'
--join @x.mp4 ./p1.mp4 p0.mp4 ../parts/p1.mp4|1|../parts/p1.mp4 and ./p1.mp4 are both part 1/2
--join @x.mp4 p0.mp4 folder|1|folder is a folder, not a part
--join @nowhere/x.mp4 p0.mp4 p1.mp4|1|no folder
--join @x.mp4 p0.mp4 nothere.mp4|1|no part nothere.mp4: no such file
--join @x.mp4 p0.mp4 p1.mp4/|1|no part p1.mp4/
--join @x.mkv p0.mp4 p1.mp4 --fps 5|2|--join takes its settings from the parts
--video @x.mp4 --part 0/30 --fps 10 --from 150 --to 152|2|20 frames cannot make 30 parts
--video @x.mp4 --part 2/2 --fps 10 --from 150 --to 152|2|K must be below 2
--video @x.mp4 --part 1/0|2|--part wants K/N
--video @x.mp4 --codec ffv1|2|name the file .mkv
CASES
echo "ok: 2 parts joined (20 frames, sound, plays cleanly); a span's sound is the song's slice; bad sets refused in one line"
