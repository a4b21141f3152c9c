#!/usr/bin/env bash
# tarsk --studio's command line as a user meets it: help, a bad start time,
# and no display.
set -uo pipefail
tarsk=$1
fail() { echo "FAIL: $*"; exit 1; }

out=$("$tarsk" --studio --help 2>/dev/null); rc=$?
[ $rc -eq 0 ] || fail "--studio --help exited $rc"
grep -q '^usage: tarsk --studio' <<<"$out" || fail "no studio usage: $out"
grep -q 'Space' <<<"$out" || fail "--studio --help lists no keys"

out=$("$tarsk" --help 2>/dev/null)
grep -q -- '--studio' <<<"$out" || fail "tarsk --help does not mention --studio"

err=$("$tarsk" --studio --start soon 2>&1 >/dev/null); rc=$?
[ $rc -eq 2 ] || fail "a bad --start exited $rc, not 2"
grep -q '^tarsk: --start takes seconds' <<<"$err" || fail "no --start message: $err"

err=$("$tarsk" 640 360 --studio --fast 2>&1 >/dev/null); rc=$?
[ $rc -eq 2 ] || fail "an unknown option exited $rc, not 2"
grep -q '^tarsk: unknown option --fast' <<<"$err" || fail "no unknown-option message: $err"

err=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$tarsk" --studio 640 360 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] || fail "a failed window exited $rc, not 1"
grep -q 'failed:  Cannot' <<<"$err" || fail "no window-failure message: $err"
echo ok
