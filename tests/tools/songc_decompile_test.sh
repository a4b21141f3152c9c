#!/usr/bin/env bash
# tarsk-songc --decompile as a user runs it: the show's image and a song that
# uses every effect go back to song source that compiles to the same bytes;
# a file that is no song gets one line and exit status 1.
set -uo pipefail
songc=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for song in "$source_dir/music/song/show.song" \
            "$source_dir/tests/music/fixtures/dense-every-effect.song"; do
    name=$(basename "$song" .song)
    "$songc" "$song" --free --image "$work/$name.tsong" || fail "$name does not compile"
    "$songc" --decompile "$work/$name.tsong" -o "$work/$name-back.song" 2>"$work/err" ||
        fail "--decompile of $name failed: $(cat "$work/err")"
    "$songc" "$work/$name-back.song" --free --image "$work/$name-back.tsong" ||
        fail "the decompiled $name does not compile"
    cmp -s "$work/$name.tsong" "$work/$name-back.tsong" || fail "$name came back with other bytes"
done
"$songc" --decompile "$work/show.tsong" >"$work/stdout.song" || fail "--decompile to standard output"
cmp -s "$work/stdout.song" "$work/show-back.song" || fail "standard output differs from -o"

printf 'no song here' >"$work/junk.tsong"
err=$("$songc" --decompile "$work/junk.tsong" -o "$work/junk.song" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "junk: exit status $rc, not 1"
[ "$(wc -l <<<"$err")" -eq 1 ] || fail "junk: more than one line: $err"
[ ! -e "$work/junk.song" ] || fail "junk: an output file was written"
echo "songc --decompile: ok"
