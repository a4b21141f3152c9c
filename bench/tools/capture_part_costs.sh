#!/usr/bin/env bash
# The CPU seconds each part of a capture takes (the capture and its ffmpeg),
# to see how evenly --part shares the work out:
#   bench/tools/capture_part_costs.sh [CAPTURE] [PARTS] [capture options...]
# default: build/tools/capture/tarsk-capture, 4 parts of 10-30 s at 160x90.
# On a shared machine run it when the load is steady, and compare ratios.
set -euo pipefail
capture=${1:-build/tools/capture/tarsk-capture}
parts=${2:-4}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- --size 160x90 --from 10 --to 30
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((k = 0; k < parts; k++)); do
    /usr/bin/time -f '%U %S' -o "$work/time" \
        "$capture" --video "$work/part-$k.mp4" --part "$k/$parts" "$@" 2>/dev/null
    frames=$(ffprobe -v error -count_packets -select_streams v:0 \
        -show_entries stream=nb_read_packets -of csv=p=0 "$work/part-$k.mp4")
    read -r user system <"$work/time"
    echo "part $k/$parts: $frames frames, $(echo "$user + $system" | bc) CPU-s"
done
