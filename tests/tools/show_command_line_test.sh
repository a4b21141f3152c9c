#!/usr/bin/env bash
# The show's command line and window failures, as a user meets them: the
# message on stderr, the exit status, and no window for a bad argument.
set -uo pipefail
tarsk=$1
fail() { echo "FAIL: $*"; exit 1; }

err=$("$tarsk" abc 720 2>&1 >/dev/null); rc=$?
[ $rc -eq 2 ] || fail "tarsk abc 720 exited $rc, not 2"
grep -q '^tarsk: invalid stoi argument: abc$' <<<"$err" || fail "no invalid-argument line: $err"
grep -q '^usage: tarsk' <<<"$err" || fail "no usage line: $err"

err=$("$tarsk" 99999999999 720 2>&1 >/dev/null); rc=$?
[ $rc -eq 2 ] || fail "out-of-range width exited $rc"
grep -q 'stoi argument out of range: 99999999999' <<<"$err" || fail "no out-of-range line: $err"

out=$("$tarsk" --help 2>/dev/null); rc=$?
[ $rc -eq 0 ] || fail "--help exited $rc"
grep -q '^usage: tarsk' <<<"$out" || fail "--help printed no usage"

# No display reachable: the window cannot be created.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$tarsk" 640 360 0 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] || fail "a failed window exited $rc, not 1"
grep -q 'failed:  Cannot' <<<"$err" || fail "no window-failure message: $err"
echo ok
