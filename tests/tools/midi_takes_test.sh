#!/usr/bin/env bash
# MIDI takes as a musician brings them, through tarsk-songc --from-midi and
# tarsk-capture --midi (fixtures made by csvmidi and abc2midi in
# tests/music/fixtures/takes): outputs go where they are named and fail in
# one line with the reason; inputs are bounded and checked by their first
# bytes; --midi rings out; --midi and the imported song sound the same.
# Devices and /dev/stdout are named through links in the work folder, so a
# faulty tool run as root cannot replace the system's own.
set -uo pipefail
songc=$1
capture=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
takes=$source_dir/tests/music/fixtures/takes
show=$source_dir/music/song/show.song
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Nothing temporary may stay in the work folder.
no_leftovers() { ! ls -a "$work" | grep -q -e partial -e '\.part$' || fail "$1: left $(ls "$work")"; }
wav_bytes() { stat -c %s "$1"; }
# Bytes that are not zero in a part of a file: offset, count.
nonzero() { tail -c +$(($2 + 1)) "$1" | head -c "$3" | tr -d '\0' | wc -c; }

cp "$takes/exact-50.mid" "$work/take.mid"

# ---------------------------------------------------------------- outputs
# Each tool, each kind of output: name|command (OUT stands for the output).
tools=(
    "songc|$songc --from-midi $work/take.mid --patches $show -o OUT"
    "capture|$capture --midi $work/take.mid --wav OUT"
)
for entry in "${tools[@]}"; do
    IFS='|' read -r tool command <<<"$entry"
    run() { ${command//OUT/$1} 2>"$work/err"; }

    # Devices through links of our own: a tool that replaced what it was
    # given (as root) then replaces only the link, never /dev/full itself.
    ln -s /dev/full "$work/full"
    run "$work/full" && fail "$tool: a full device took the output"
    grep -qx ".*cannot write '$work/full': No space left on device" "$work/err" ||
        fail "$tool /dev/full said: $(cat "$work/err")"
    [ -L "$work/full" ] || fail "$tool replaced the link to /dev/full"
    rm "$work/full"

    mkdir "$work/dir"
    run "$work/dir" && fail "$tool: wrote onto a folder"
    grep -q "cannot write '$work/dir': Is a directory" "$work/err" || fail "$tool dir said: $(cat "$work/err")"
    [ "$(ls -A "$work/dir")" = "" ] || fail "$tool: left files in the folder"
    rmdir "$work/dir"
    run "$work/missing/out" && fail "$tool: wrote into a missing folder"
    grep -q "No such file or directory" "$work/err" || fail "$tool missing folder said: $(cat "$work/err")"
    no_leftovers "$tool failures"

    mkfifo "$work/fifo"
    cat "$work/fifo" >"$work/from-fifo" &
    run "$work/fifo" || fail "$tool could not write a FIFO: $(cat "$work/err")"
    wait
    [ -p "$work/fifo" ] || fail "$tool replaced the FIFO"
    [ -s "$work/from-fifo" ] || fail "$tool sent nothing through the FIFO"
    run "$work/file" || fail "$tool: $(cat "$work/err")"
    cmp -s "$work/from-fifo" "$work/file" || fail "$tool: the FIFO got other bytes than a file"
    rm -f "$work/fifo" "$work/from-fifo"

    ln -s "target" "$work/link"
    run "$work/link" || fail "$tool could not write through a link: $(cat "$work/err")"
    [ -L "$work/link" ] || fail "$tool replaced the link"
    cmp -s "$work/target" "$work/file" || fail "$tool: the link's target got other bytes"

    ln -s /dev/stdout "$work/out"
    for stdout in "$work/out" /dev/fd/1; do
        ${command//OUT/$stdout} 2>/dev/null | cat >"$work/stdout" || fail "$tool could not write $stdout"
        cmp -s "$work/stdout" "$work/file" || fail "$tool: $stdout got other bytes than a file"
    done
    [ -L "$work/out" ] || fail "$tool replaced the link to /dev/stdout"
    rm "$work/out"

    run "$work/take.mid" && fail "$tool overwrote its input"
    grep -q "the output '$work/take.mid' is the input" "$work/err" || fail "$tool said: $(cat "$work/err")"
    cmp -s "$work/take.mid" "$takes/exact-50.mid" || fail "$tool changed its input"
    rm -f "$work/link" "$work/target" "$work/file" "$work/stdout"
    no_leftovers "$tool"
done

# ---------------------------------------------------------------- bounds
# The endless /dev/zero is refused by its first bytes, at once; a file past
# 16 MiB by its size; neither grows the tool's memory.
timeout 20 "$songc" --from-midi /dev/zero --patches "$show" -o "$work/z.song" 2>"$work/err"
[ $? -eq 1 ] || fail "--from-midi /dev/zero: not refused with status 1"
grep -q "not a Standard MIDI File" "$work/err" || fail "--from-midi /dev/zero said: $(cat "$work/err")"
{ printf 'MThd'; head -c $((17 << 20)) /dev/zero; } >"$work/big.mid"
timeout 20 "$songc" --from-midi "$work/big.mid" --patches "$show" -o "$work/z.song" 2>"$work/err"
[ $? -eq 1 ] || fail "a 17 MiB take: not refused with status 1"
grep -q "is too large" "$work/err" || fail "a 17 MiB take said: $(cat "$work/err")"
timeout 20 "$songc" /dev/zero --image "$work/z.tsong" 2>"$work/err"
[ $? -eq 1 ] || fail "songc /dev/zero: not refused with status 1"
grep -q "is too large" "$work/err" || fail "songc /dev/zero said: $(cat "$work/err")"
rm -f "$work/big.mid"
[ ! -e "$work/z.song" ] && [ ! -e "$work/z.tsong" ] || fail "a refused input left an output"

# ---------------------------------------------------------------- messages
# Errors after the import name the MIDI file and the event, in one line.
for tool in songc capture; do
    if [ $tool = songc ]; then
        "$songc" --from-midi "$takes/slow-tempo.mid" --patches "$show" -o "$work/s.song" 2>"$work/err"
    else
        "$capture" --midi "$takes/slow-tempo.mid" --wav "$work/s.wav" 2>"$work/err"
    fi
    [ $? -eq 1 ] || fail "$tool: a tempo the sequencer cannot play was not refused"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$tool said more than one line: $(cat "$work/err")"
    grep -q ": $takes/slow-tempo.mid: track 1, tick 96 (byte 30): a tempo of 16777215" "$work/err" ||
        fail "$tool said: $(cat "$work/err")"
done
"$songc" --from-midi "$takes/exact-50.mid" --patches "$takes/exact-50.mid" 2>"$work/err" >/dev/null &&
    fail "a MIDI file was taken as the patches"
[ "$(wc -l <"$work/err")" -eq 1 ] && [ $(($(tr -cd "'" <"$work/err" | wc -c) % 2)) -eq 0 ] ||
    fail "--patches MIDI said: $(cat "$work/err")"
"$songc" --from-midi "$takes/programs.mid" --patches "$show" -o "$work/p.song" 2>"$work/err" ||
    fail "programs the bank lacks: $(cat "$work/err")"
grep -qx ".*: channel 0 asks for program 20; the bank has programs 0–4: that channel is silent" \
    "$work/err" || fail "programs the bank lacks said: $(cat "$work/err")"
"$songc" --from-midi "$takes/skips-16.mid" --patches "$show" -o "$work/s.song" 2>"$work/err" ||
    fail "skips: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 2 ] || fail "skips of 16 channels in other than 2 lines: $(cat "$work/err")"
"$songc" --from-midi "$takes/exact-50.mid" --patches "$show" --ticks-per-beat 128 \
    -o "$work/r.song" 2>"$work/err" || fail "--ticks-per-beat: $(cat "$work/err")"
grep -q "50 ticks per quarter rescaled to 128 ticks per beat; 15 events moved to the nearest tick, by at most" \
    "$work/err" || fail "--ticks-per-beat said: $(cat "$work/err")"

# ---------------------------------------------------------------- reports
# What the import changes or refuses, through both tools: status|line|args.
# A refused take is that one line, and no output.
printf 'MThd\0\0\0\6\0\1\0\0\0\140' >"$work/no-tracks.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\13\0\377\121\3\7\241\40\0\377\57\0' >"$work/tempo-only.mid"
reports=(
    "1|$work/no-tracks.mid: the take has no notes to play: the file has no tracks|$work/no-tracks.mid"
    "1|$work/tempo-only.mid: the take has no notes to play: 1 track holds no channel events (only tempo, names and other meta events)|$work/tempo-only.mid"
    "0|$takes/pedal-96.mid: the sustain pedal (controller 64) is applied: 5 notes held past their note-offs (channel 0)|$takes/pedal-96.mid"
    "0|$takes/programs.mid: channel 0 asks for program 20, mapped to 9; the bank has programs 0–4: that channel is silent|$takes/programs.mid --program-map 20=9,68=3"
    "2|--program-map maps program 40 twice: \"40=1\" and \"40=2\"|$takes/programs.mid --program-map 40=1,68=3,40=2"
)
for entry in "${reports[@]}"; do
    IFS='|' read -r status line args <<<"$entry"
    set -- $args
    for tool in songc capture; do
        rm -f "$work/r.out"
        if [ $tool = songc ]; then
            "$songc" --from-midi "$@" --patches "$show" -o "$work/r.out" 2>"$work/err"
        else
            "$capture" --midi "$@" --wav "$work/r.out" 2>"$work/err"
        fi
        got=$?
        [ $got -eq "$status" ] || fail "$tool $args: status $got, not $status: $(cat "$work/err")"
        grep -qxF "tarsk-$tool: $line" "$work/err" || fail "$tool $args said: $(cat "$work/err")"
        # (A usage error may go on with the usage.)
        if [ "$status" -eq 1 ]; then
            [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$tool $args said more than one line: $(cat "$work/err")"
        fi
        [ "$status" -eq 0 ] || [ ! -e "$work/r.out" ] || fail "$tool $args: a refused take left an output"
    done
done
# All notes off (123) and all sound off (120) end a note as its note-off
# does: the three takes sound the same.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\15\0\220\74\144\140\200\74\0\201\100\377\57\0' >"$work/off.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\15\0\220\74\144\140\260\173\0\201\100\377\57\0' >"$work/off-123.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\15\0\220\74\144\140\260\170\0\201\100\377\57\0' >"$work/off-120.mid"
for take in off off-123 off-120; do
    "$capture" --midi "$work/$take.mid" --wav "$work/$take.wav" 2>"$work/err" || fail "$take: $(cat "$work/err")"
done
cmp -s "$work/off.wav" "$work/off-123.wav" || fail "all notes off did not end the note"
cmp -s "$work/off.wav" "$work/off-120.wav" || fail "all sound off did not end the note"

# ---------------------------------------------------------------- sound
# --midi rings out: a pad chord released at 0.5 s still sounds 4.5 s in,
# and the WAV ends with a second of silence.
"$capture" --midi "$takes/ringing-96.mid" --wav "$work/ring.wav" 2>/dev/null || fail "--midi ringing"
size=$(wav_bytes "$work/ring.wav")
second=176400
[ "$(nonzero "$work/ring.wav" $((size - second)) $second)" -eq 0 ] ||
    fail "--midi: the WAV does not end in a second of silence"
[ "$(nonzero "$work/ring.wav" $((44 + 9 * second / 2)) $second)" -gt 0 ] ||
    fail "--midi: nothing sounds after 4.5 s"
# A chord held to the end rings on: a minute past the end, and said.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\13\0\220\60\177\0\64\177\140\377\57\0' >"$work/held.mid"
"$capture" --midi "$work/held.mid" --wav "$work/held.wav" 2>"$work/err" || fail "--midi held"
grep -q "the sound still rang 60 s after the last event" "$work/err" ||
    fail "a cut tail was not said: $(cat "$work/err")"

# --midi sounds as the imported song does, to the bit, as far as both go.
for take in exact-50 hits-192 pedal-96 programs; do
    "$capture" --midi "$takes/$take.mid" --program-map 20=3 --wav "$work/a.wav" 2>/dev/null ||
        fail "$take: --midi failed"
    "$songc" --from-midi "$takes/$take.mid" --patches "$show" --program-map 20=3 \
        -o "$work/t.song" 2>/dev/null || fail "$take: --from-midi failed"
    "$songc" "$work/t.song" --free --image "$work/t.tsong" || fail "$take: the import does not compile"
    "$capture" --song "$work/t.tsong" --wav "$work/b.wav" 2>/dev/null || fail "$take: --song failed"
    a=$(wav_bytes "$work/a.wav")
    b=$(wav_bytes "$work/b.wav")
    n=$(((a < b ? a : b) - 44))
    cmp -s -i 44 -n $n "$work/a.wav" "$work/b.wav" || fail "$take: --midi and the imported song differ"
    [ "$(nonzero "$work/a.wav" 44 $n)" -gt 0 ] || fail "$take: silent"
done
echo ok
