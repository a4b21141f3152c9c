#!/usr/bin/env bash
# The capture tool on a driver older than OpenGL 4.3 (Mesa told to offer 3.3):
# it names the version on stderr and exits 1 at once, writing nothing, with or
# without a display in the environment; it never waits for a person.
set -uo pipefail
capture=$1
fail() { echo "FAIL: $*"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for display in "" ":0"; do
    err=$(DISPLAY=$display MESA_GL_VERSION_OVERRIDE=3.3COMPAT timeout 60 \
        "$capture" --png "$out/frame.png" --time 5 2>&1 >/dev/null); rc=$?
    [ $rc -ne 124 ] || fail "DISPLAY='$display': still running after 60 s"
    [ $rc -eq 1 ] || fail "DISPLAY='$display': exited $rc, not 1: $err"
    grep -q '^tarsk-capture: OpenGL 4.3 is needed; this driver offers 3.3' <<<"$err" ||
        fail "DISPLAY='$display': no version message: $err"
    [ ! -e "$out/frame.png" ] || fail "DISPLAY='$display': a picture was written"
done
echo ok
