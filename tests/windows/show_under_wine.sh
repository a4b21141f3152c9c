#!/usr/bin/env bash
# The Windows show under Wine, as a user would run it: on an Xvfb display
# with a PulseAudio null sink, `tarsk.exe 320 180 0` must open a window titled
# "Tarsk - QM", draw (the window is not black once the first scene runs),
# play sound into the sink that matches the offline export, and end with
# status 0 on a released Escape. Then once more without a sound server: the
# show runs in silence and ends the same way. Last, in full screen: the
# picture in the lower left of a black surface over the whole screen, and
# Escape, Shift+Escape and Alt+F4 each end it with status 0. First, on a
# driver older than OpenGL 4.3, the error box must stand on the desktop with
# no window behind it.
#
# usage: show_under_wine.sh TARSK.EXE EXPORT.wav OUTPUT_DIR
# OUTPUT_DIR receives the screenshots (window.png, full-screen.png) and the
# recording (sink.wav).
set -euo pipefail
exe=$1
export_wav=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
wine="$here/../../scripts/wine"
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "show under Wine: $*" >&2
    exit 1
}

# A free display number.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.2
done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

# Waits for the show's window (or the window of the given title); prints its X id.
find_window() {
    local title=${1:-Tarsk - QM}
    for _ in $(seq 1 180); do
        local id
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 1
    done
    return 1
}

# The number of pixels of a screen rectangle (X Y WIDTH HEIGHT) brighter
# than near-black.
lit_pixels_at() {
    ffmpeg -v error -f x11grab -video_size "${3}x${4}" -i "$DISPLAY+$1,$2" -frames:v 1 \
        -f rawvideo -pix_fmt gray - 2>/dev/null | python3 -c \
        'import sys; print(sum(1 for b in sys.stdin.buffer.read() if b > 16))'
}

# The number of pixels of the window brighter than near-black.
lit_pixels() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    lit_pixels_at "$X" "$Y" "$WIDTH" "$HEIGHT"
}

# Waits until the first scene is on screen (shader compilation comes first).
wait_for_picture() {
    local id=$1
    for _ in $(seq 1 120); do
        [ "$(lit_pixels "$id")" -gt 100 ] && return 0
        sleep 1
    done
    return 1
}

# Types keys (Escape unless given) in the window and waits for the show's
# exit status, which must be 0.
press_escape_and_wait() {
    local id=$1 pid=$2 keys=${3:-Escape}
    xdotool windowfocus "$id" 2>/dev/null || true
    sleep 0.5
    xdotool key --clearmodifiers "$keys"
    for _ in $(seq 1 60); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 1
    done
    kill -0 "$pid" 2>/dev/null && fail "the show did not end on $keys"
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "the show ended with status $status after $keys"
}

# Ends the Wine server an earlier program left running (it lingers a few
# seconds). Its desktop process keeps the display and sound server it started
# with, so the sound comparison's runs, made without a display, would keep
# the show's window off this screen.
fresh_wine() {
    local server
    for server in "${TARSK_WINESERVER:-}" /usr/lib/wine/wineserver64 "$(command -v wineserver || true)"; do
        if [ -n "$server" ] && [ -x "$server" ]; then
            "$server" -k 2>/dev/null || true
            "$server" -w 2>/dev/null || true
            return
        fi
    done
}

# A driver older than OpenGL 4.3 (Mesa told to offer 3.3): the "Error" box
# stands on the desktop, with no show window or full-screen surface shown
# behind it, and closing it ends the show with status 1.
echo "-- a driver older than OpenGL 4.3"
for full_screen in 0 1; do
    fresh_wine
    MESA_GL_VERSION_OVERRIDE=3.3COMPAT "$wine" "$exe" 320 180 "$full_screen" \
        >"$work/old-gl.log" 2>&1 &
    show=$!
    pids+=($show)
    box=""
    for _ in $(seq 1 60); do
        box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1 || true)
        [ -n "$box" ] && break
        sleep 1
    done
    [ -n "$box" ] || fail "full screen $full_screen: no 'Error' box on a 3.3 driver"
    shown=$(xdotool search --onlyvisible --name '^(Tarsk - QM|something interesting might go here)$' \
        2>/dev/null || true)
    [ -z "$shown" ] || fail "full screen $full_screen: the show's window is shown behind the box"
    xdotool windowfocus "$box" 2>/dev/null || true
    sleep 0.5
    xdotool key --window "$box" Return
    for _ in $(seq 1 30); do
        kill -0 "$show" 2>/dev/null || break
        sleep 1
    done
    kill -0 "$show" 2>/dev/null && fail "full screen $full_screen: the box did not close on Enter"
    status=0
    wait "$show" || status=$?
    [ "$status" -eq 1 ] || fail "full screen $full_screen: ended with status $status, not 1"
    echo "full screen $full_screen: the box stood alone on the desktop; status 1 once closed"
done

echo "-- with a PulseAudio null sink"
fresh_wine
mkdir -p "$work/pulse"
export PULSE_RUNTIME_PATH="$work/pulse"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
    -L "module-null-sink sink_name=tarsk rate=44100 channels=2" \
    -L "module-native-protocol-unix" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
pids+=($pulse_pid)
export PULSE_SERVER="unix:$work/pulse/native"
for _ in $(seq 1 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.2
done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(cat "$work/pulse.log")"
parec -d tarsk.monitor --rate=44100 --channels=2 --format=s16le --file-format=wav \
    "$out/sink.wav" &
parec_pid=$!
pids+=($parec_pid)

"$wine" "$exe" 320 180 0 >"$work/show.log" 2>&1 &
show=$!
pids+=($show)
window=$(find_window) || fail "no window titled 'Tarsk - QM' appeared"
echo "window 'Tarsk - QM' is X window $window"
wait_for_picture "$window" || fail "the window stayed black"
sleep 10
eval "$(xdotool getwindowgeometry --shell "$window")"
ffmpeg -v error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 "$out/window.png"
echo "the window draws: $(lit_pixels "$window") lit pixels; screenshot $out/window.png"
press_escape_and_wait "$window" "$show"
echo "a released Escape ended the show with status 0"
sleep 1
kill "$parec_pid" 2>/dev/null || true
wait "$parec_pid" 2>/dev/null || true
python3 "$here/match_recording.py" "$out/sink.wav" "$export_wav" ||
    fail "the sink's recording does not match the offline export"

echo "-- without a sound server"
fresh_wine
kill "$pulse_pid" 2>/dev/null || true
wait "$pulse_pid" 2>/dev/null || true
unset PULSE_SERVER
export PULSE_RUNTIME_PATH="$work/no-pulse"
start=$(date +%s)
"$wine" "$exe" 320 180 0 >"$work/silent.log" 2>&1 &
show=$!
pids+=($show)
window=$(find_window) || fail "no window appeared without a sound server"
wait_for_picture "$window" || fail "the window stayed black without a sound server"
sleep 5
press_escape_and_wait "$window" "$show"
echo "without a sound server the show ran $(($(date +%s) - start)) s in silence and ended with status 0"

# Full screen: a borderless surface over the whole screen, the picture of the
# requested size in its lower left corner and black around it. Escape,
# Shift+Escape and a close request (Alt+F4) each end the show with status 0.
echo "-- full screen"
surface_title="something interesting might go here"
screen_width=1024
screen_height=768
for keys in Escape shift+Escape alt+F4; do
    fresh_wine
    "$wine" "$exe" 320 180 1 >"$work/full-screen.log" 2>&1 &
    show=$!
    pids+=($show)
    surface=$(find_window "$surface_title") || fail "no full-screen surface appeared"
    eval "$(xdotool getwindowgeometry --shell "$surface")"
    [ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$screen_width,$screen_height" ] ||
        fail "the surface is at $X,$Y size ${WIDTH}x$HEIGHT, not the whole screen"
    wait_for_picture "$surface" || fail "the full-screen surface stayed black"
    if [ "$keys" = Escape ]; then
        sleep 5
        ffmpeg -v error -y -f x11grab -video_size "${screen_width}x$screen_height" \
            -i "$DISPLAY+0,0" -frames:v 1 "$out/full-screen.png"
        picture=$(lit_pixels_at 0 $((screen_height - 180)) 320 180)
        above=$(lit_pixels_at 0 0 "$screen_width" $((screen_height - 180)))
        right=$(lit_pixels_at 320 $((screen_height - 180)) $((screen_width - 320)) 180)
        [ "$picture" -gt 100 ] || fail "no picture in the lower left: $picture lit pixels"
        [ "$above" -eq 0 ] && [ "$right" -eq 0 ] ||
            fail "the surface is not black around the picture: $above above, $right right"
        echo "full screen: the picture in the lower left ($picture lit pixels), black around it;" \
            "screenshot $out/full-screen.png"
    fi
    press_escape_and_wait "$surface" "$show" "$keys"
    echo "full screen: $keys ended the show with status 0"
done
