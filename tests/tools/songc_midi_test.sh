#!/usr/bin/env bash
# tarsk-songc's MIDI round trip as a user runs it: the show's song out to a
# MIDI file and back into song source compiles to the same image; a broken
# MIDI file gets one line with its byte offset, exit status 1 and no output
# file. With tarsk-capture given, a MIDI file also plays through --midi.
set -uo pipefail
songc=$1
capture=${2:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

show=$source_dir/music/song/show.song
"$songc" --to-midi "$show" "$work/show.mid" || fail "--to-midi failed"
"$songc" --from-midi "$work/show.mid" --patches "$show" -o "$work/show.song" 2>"$work/err" ||
    fail "--from-midi failed: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "--from-midi of the show's own MIDI reported: $(cat "$work/err")"
"$songc" "$show" --image "$work/a.tsong" || fail "the show's song does not compile"
"$songc" "$work/show.song" --image "$work/b.tsong" || fail "the imported song does not compile"
cmp -s "$work/a.tsong" "$work/b.tsong" || fail "the round trip changed the song image"
"$songc" --to-midi "$work/a.tsong" "$work/from-image.mid" || fail "--to-midi of an image failed"

# Broken files: name, bytes (printf format), the message's start.
header='MThd\0\0\0\6\0\0\0\1\0\140'
cases=(
    "cut short|${header}MTrk\0\0\0\10\0\220\74\144|byte 14: a chunk's length of 8 bytes runs past the end of the file"
    "running status with nothing to run|${header}MTrk\0\0\0\3\0\74\144|byte 23: a data byte with no status before it to repeat"
    "absurd delta time|${header}MTrk\0\0\0\10\201\200\200\200\0\220\74\144|byte 22: a delta time is longer than 4 bytes"
    "tempo of 0|${header}MTrk\0\0\0\7\0\377\121\3\0\0\0|byte 23: a tempo of 0 microseconds per beat"
    "SMPTE division|MThd\0\0\0\6\0\0\0\1\347\50MTrk\0\0\0\0|byte 12: the division counts SMPTE frames"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name bytes message <<<"$entry"
    printf "$bytes" >"$work/broken.mid"
    rm -f "$work/out.song"
    err=$("$songc" --from-midi "$work/broken.mid" --patches "$show" -o "$work/out.song" 2>&1); rc=$?
    [ $rc -eq 1 ] || fail "$name: exit status $rc, not 1"
    [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$name: more than one line: $err"
    grep -qF "tarsk-songc: $work/broken.mid: $message" <<<"$err" || fail "$name: said: $err"
    [ ! -e "$work/out.song" ] && [ ! -e "$work/out.song.partial" ] || fail "$name: left a file"
done

if [ -n "$capture" ]; then
    "$capture" --midi "$work/show.mid" --wav "$work/take.wav" 2>"$work/err" ||
        fail "capture --midi failed: $(cat "$work/err")"
    "$capture" --midi "$work/show.mid" --bank "$work/show.song" --wav "$work/bank.wav" 2>/dev/null ||
        fail "capture --midi --bank failed"
    cmp -s "$work/take.wav" "$work/bank.wav" || fail "the show's bank as text and built in differ"
    printf "${header}MTrk\0\0\0\3\0\74\144" >"$work/broken.mid"
    "$capture" --midi "$work/broken.mid" --wav "$work/broken.wav" 2>/dev/null && fail "a broken file played"
    [ ! -e "$work/broken.wav" ] || fail "a broken MIDI file left a WAV"
fi
echo ok
