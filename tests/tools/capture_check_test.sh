#!/usr/bin/env bash
# tarsk-capture --video ... --check, as a cluster script runs it before
# queueing anything: what a capture (or one of its parts) would draw, or the
# one line that says why it cannot; nothing drawn, no file left.
set -uo pipefail
capture=$1
fail() { echo "FAIL: $*"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/folder"

# args (@ is the scratch folder) | exit status | what the first line says
while IFS='|' read -r args status wants; do
    read -ra words <<<"$args"
    said=$(cd "$out" && timeout 60 "$capture" "${words[@]/#@/$out/}" 2>&1); rc=$?
    [ $rc -eq "$status" ] || fail "$args: exited $rc, not $status: $said"
    [ "$status" -eq 2 ] || [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] ||
        fail "$args: not one line: $said"
    head -n 1 <<<"$said" | grep -q "^tarsk-capture: " || fail "$args: no message: $said"
    head -n 1 <<<"$said" | grep -qF -- "$wants" || fail "$args: no '$wants' in: $said"
    [ "$(ls -A "$out")" = folder ] || fail "$args: left $(ls -A "$out")"
done <<'CASES'
--video @x.mp4 --check|0|5370 frames
--video @x.mp4 --fps 10 --from 150 --to 152 --check|0|20 frames
--video @x.mp4 --fps 10 --from 150 --to 152 --part 1/2 --check|0|part 1/2: frames 10 to 19 of 20
--video @x.mp4 --from 178 --part 2/3 --check|0|part 2/3: frames 20 to 29 of 30
--video @x.mp4 --from 178 --part 0/31 --check|2|--part: 30 frames cannot make 31 parts
--video @x.mp4 --to 1 --part 0/1000 --check|2|--part: 30 frames cannot make 1000 parts
--video @x.mp4 --size 320xabc --check|2|--size wants WIDTHxHEIGHT
--video @x.mp4 --codec vp9 --check|2|--codec wants h264 or ffv1
--video @x.mp4 --codec ffv1 --check|2|name the file .mkv
--video @x.mp4 --from 179 --check|1|nothing to capture
--video @nowhere/x.mp4 --check|1|no folder
--video @folder --check|1|is a folder; name a file in it
--png @x.png --time 1 --check|2|--check goes with --video
CASES
echo "ok: --check says what a capture would draw, or why it cannot, in one line"
