#!/usr/bin/env bash
# Measures the frames of a running game while it walks and turns: frames a second, bytes
# a frame and the share of the time spent blocked in write, from the program's own write
# calls (strace, every thread) over a few seconds. W and the right arrow are held: in tmux
# by sending them again faster than a key's auto-repeat would stop; in xterm (under Xvfb)
# as real key presses that the game's X11 key poll sees held.
#   scripts/measure-frames.sh [--xterm] [--size WxH] [--seconds N] build/native/glimmerholt [game options]
# The probe beside the game is used to wait for the first frame. Prints the load average,
# as the numbers depend on how busy the machine is.
set -euo pipefail
cd "$(dirname "$0")/.."
terminal=tmux
size=80x24
seconds=10
while [ $# -gt 0 ]; do
    case $1 in
        --xterm) terminal=xterm; shift ;;
        --size) size=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--xterm] [--size WxH] [--seconds N] GAME [options]" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
export GAME=$1
shift
export PROBE=${PROBE:-$(dirname "$GAME")/glimmerholt-probe}
width=${size%x*}
height=${size#*x}
source tests/e2e/lib.sh

# Every thread of the game: the frames are written by a thread of their own.
trace_game() {
    local pid=$1 task attach=()
    for task in /proc/"$pid"/task/*; do attach+=(-p "${task##*/}"); done
    # One file a thread (-ff), so that no call is split across lines.
    timeout -s INT "$seconds" strace -ff -qq -T -s 0 -e trace=write,writev "${attach[@]}" -o "$WORK/trace" \
        >/dev/null 2>&1 || true
}

# Frames are the writes to standard output that finish a piece (a write cut short by the
# terminal goes on in the next call); the time is what the calls took.
report() {
    echo "terminal $terminal, ${width}x$height, $seconds s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    python3 - "$seconds" "$WORK"/trace.* <<'PY'
import re, sys
frames = bytes_written = 0
blocked = 0.0
call = re.compile(r'write\(1, .*, (\d+)\) += (\d+) <([0-9.]+)>')
for name in sys.argv[2:]:
    for line in open(name):
        m = call.search(line)
        if not m:
            continue
        bytes_written += int(m.group(2))
        blocked += float(m.group(3))
        frames += m.group(1) == m.group(2)
seconds = float(sys.argv[1])
if frames == 0:
    sys.exit("no frames were written")
print(f"frames a second: {frames / seconds:.1f}")
print(f"bytes a frame: {bytes_written / frames:.0f}")
print(f"blocked in write: {100 * blocked / seconds:.0f} %")
PY
}

if [ "$terminal" = tmux ]; then
    start_game "$width" "$height" "$@"
    wait_for 'screen_has "New Game"' 60 || fail "the main menu did not show"
    # Out of the main menu into the game; a key that arrives while the game is still
    # asking the terminal its questions is not a menu choice, so ask again until it leaves.
    wait_for 'tm send-keys Enter; ! screen_has "New Game"' 30 || fail "the game did not leave the main menu"
    ( while :; do tm send-keys w Right 2>/dev/null || exit 0; sleep 0.03; done ) &
    keys=$!
    sleep 1
    trace_game "$(game_pid)"
    kill "$keys" 2>/dev/null || true
    tm send-keys C-c
else
    display=:$((90 + RANDOM % 400))
    # A screen that holds the largest frame in xterm's default 6 x 13 pixel font. No
    # auto-repeat: the held keys are read from the key state, and the menu must not see
    # a stream of presses.
    Xvfb "$display" -screen 0 3200x2200x24 -nolisten tcp -ardelay 60000 -arinterval 60000 >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true; cleanup' EXIT
    export DISPLAY=$display
    wait_for 'xdpyinfo >/dev/null 2>&1' 30 || { echo "Xvfb did not start" >&2; exit 1; }
    xterm -geometry "${width}x$height+0+0" -e bash -c 'echo $$ >"$0"/pid; exec "$1"' "$WORK" "$GAME" "$@" &
    wait_for '[ -s "$WORK/pid" ]' 60 || { echo "xterm did not start the game" >&2; exit 1; }
    window=""
    wait_for 'window=$(xdotool search --class xterm | head -n 1); [ -n "$window" ]' 30
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    # Real key presses (xterm ignores sent events). Enter starts a new game, and the click
    # that follows captures the pointer, which only happens in play: until the pointer is
    # taken to the window's centre, the game was still starting or still in the menu.
    xdotool mousemove 5 5
    wait_for 'xdotool getmouselocation | grep -q "^x:5 y:5 "' 10
    wait_for 'xdotool key Return click 1; ! xdotool getmouselocation | grep -q "^x:5 y:5 "' 60 ||
        { echo "the game did not start playing" >&2; exit 1; }
    xdotool keydown w Right
    sleep 1
    trace_game "$(cat "$WORK/pid")"
    xdotool keyup w Right
    kill -INT "$(cat "$WORK/pid")" 2>/dev/null || true
fi
report
