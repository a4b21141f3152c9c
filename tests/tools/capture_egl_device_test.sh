#!/usr/bin/env bash
# tarsk-capture --egl-device: the list names each device by its renderer (or
# says the EGL has no device choice), a device that is not there is one line
# and exit 1, and auto (and the software device, where it is listed) draws the
# very picture the capture draws without the option.
set -uo pipefail
capture=$1
fail() { echo "FAIL: $*"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

list=$("$capture" --egl-device list) || fail "--egl-device list failed: $list"
grep -Eq '^0: .+|offers no GL devices to choose from' <<<"$list" || fail "not a list of devices: $list"
err=$("$capture" --egl-device 1000 --png "$out/x.png" --time 1 2>&1); rc=$?
[ $rc -eq 1 ] || fail "a device that is not there exited $rc: $err"
[ "$(wc -l <<<"$err")" -eq 1 ] || fail "not one line: $err"
grep -q "^tarsk-capture: no GL device 1000: " <<<"$err" || fail "no reason: $err"
[ ! -e "$out/x.png" ] || fail "a picture was written"

frame=(--time 30 --size 160x90)
"$capture" --png "$out/default.png" "${frame[@]}" || fail "no picture"
"$capture" --png "$out/auto.png" --egl-device auto "${frame[@]}" || fail "no picture with auto"
cmp -s "$out/default.png" "$out/auto.png" || fail "auto draws another picture"
software=$(grep -m1 -o '^[0-9]*: llvmpipe' <<<"$list" | cut -d: -f1)
if [ -n "$software" ]; then
    "$capture" --png "$out/device.png" --egl-device "$software" "${frame[@]}" ||
        fail "no picture on device $software"
    cmp -s "$out/default.png" "$out/device.png" || fail "device $software (llvmpipe) draws another picture"
fi
echo "ok: --egl-device lists $(wc -l <<<"$list") device(s); a missing one is refused; auto draws the same picture"
