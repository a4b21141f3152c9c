#!/usr/bin/env bash
# Times and lengths the capture tool cannot hold (beyond the longest WAV file,
# too many contact-sheet frames): one line on stderr, exit 2, no file left,
# and nothing rendered first.
set -uo pipefail
capture=$1
fail() { echo "FAIL: $*"; exit 1; }
# A tool that does start writing is stopped at 50 MB, not at a full disk.
ulimit -f 51200
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

while IFS='|' read -r args wants; do
    # shellcheck disable=SC2086 # args are split on purpose
    err=$(cd "$out" && timeout 60 "$capture" $args 2>&1 >/dev/null); rc=$?
    [ $rc -ne 124 ] || fail "$args: still running after 60 s"
    [ $rc -eq 2 ] || fail "$args: exited $rc, not 2: $err"
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$args: more than one line: $err"
    grep -q "^tarsk-capture: .*$wants" <<<"$err" || fail "$args: no '$wants' in: $err"
    [ -z "$(ls -A "$out")" ] || fail "$args: left $(ls -A "$out")"
done <<'CASES'
--wav x.wav --seconds 1e300|--seconds wants at most 24347 seconds
--wav x.wav --seconds inf|--seconds wants at most
--wav x.wav --seconds 24348|--seconds wants at most
--video x.mp4 --to 1e300|--to wants at most
--video x.mp4 --from 1e300|--from wants at most
--png x.png --time 1e300|--time wants at most
--contact-sheet x.png --every 1e-300|gives more than 1000 frames
CASES
echo ok
