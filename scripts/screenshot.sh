#!/usr/bin/env bash
# Screenshots of the Linux build in a real terminal: xterm (24-bit colour) under a
# private Xvfb display, captured with ImageMagick's import.
#   docs/screenshot.png       the game itself, right after start: the start room's walls,
#                             floor and vaulted ceiling
#   docs/screenshot-ring.png  the probe's frame printed into the same terminal, from the
#                             first ring's corridor facing a gate (placed there directly
#                             instead of walked to)
#   docs/screenshot-skeleton.png  the probe's frame of a skeleton close up
#   docs/screenshot-group.png     skeletons down a passage, near ones solid, far ones sketched
#   docs/screenshot-swing.png     the sword mid-swing at a skeleton flashing from the hit
# Usage: scripts/screenshot.sh [build folder, default build/native]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/native}
game=$build/glimmerholt
probe=$build/glimmerholt-probe
for program in "$game" "$probe"; do
    [ -x "$program" ] || { echo "missing $program: build the native preset first" >&2; exit 1; }
done
for tool in Xvfb xterm import xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (xvfb, xterm, imagemagick, xdotool)" >&2; exit 1; }
done

columns=160
rows=50
work=$(mktemp -d)
display=":$((90 + RANDOM % 400))"
xvfb_pid=""
xterm_pid=""
finish() {
    [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Runs a command in a fresh xterm, waits until it has drawn, and saves the window.
shoot() {
    local output=$1 settle=$2
    shift 2
    xterm -geometry "${columns}x${rows}+0+0" -fa "DejaVu Sans Mono" -fs 9 -bg black -fg grey \
        -title glimmerholt -e "$@" &
    xterm_pid=$!
    local window=""
    for _ in $(seq 50); do
        window=$(xdotool search --pid "$xterm_pid" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "xterm did not open" >&2; exit 1; }
    sleep "$settle"
    mkdir -p docs
    import -window "$window" "$output"
    kill "$xterm_pid" 2>/dev/null || true
    wait "$xterm_pid" 2>/dev/null || true
    xterm_pid=""
    echo "wrote $output"
}

shoot docs/screenshot.png 3 "$game" --silent

"$probe" frame "$columns" "$rows" 0 149.5 0.25 0 >"$work/ring.bin"
shoot docs/screenshot-ring.png 2 sh -c "printf '\033[?25l\033[2J\033[H'; cat '$work/ring.bin'; sleep 30"

# Probe frames with skeletons placed in the view, each shown like the ring's frame.
shoot_frame() {
    local output=$1
    shift
    "$probe" frame "$columns" "$rows" "$@" >"$work/frame.bin"
    shoot "$output" 2 sh -c "printf '\033[?25l\033[2J\033[H'; cat '$work/frame.bin'; sleep 30"
}
face=3.1415927
shoot_frame docs/screenshot-skeleton.png 0 3.5 0 -0.05 --creature 0.15 5.4 "$face" 1 0.6 0 0 0x1FFFFF
shoot_frame docs/screenshot-group.png -13.5 6.5 0.04 0 --creature -14.15 10.5 2.8 1 0.5 0 0 0x1FFFFF \
    --creature -13.25 12.5 3.4 8 1.5 0 0 0x1FFFFF --creature -13.9 16 "$face" 15 2.5 0 0 0x1FFFFF \
    --creature -13.3 20 3.3 3 --creature -13.8 26 "$face" 1
shoot_frame docs/screenshot-swing.png 0 3.5 0 -0.1 --creature -0.1 5.9 "$face" 20 1.2 1.1 0.2 0x1FFFFF \
    --pickup 0 0.5 5.2 --cooldown 0.17
