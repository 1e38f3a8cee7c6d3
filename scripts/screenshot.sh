#!/usr/bin/env bash
# Screenshots of the Linux build in a real terminal: xterm (24-bit colour) under a
# private Xvfb display, captured with ImageMagick's import.
#   docs/screenshot.png       the game itself, right after start: the start room's walls,
#                             floor and vaulted ceiling
#   docs/screenshot-ring.png  the probe's frame printed into the same terminal, from the
#                             first ring's corridor facing a gate (the game cannot walk
#                             there on its own yet)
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
