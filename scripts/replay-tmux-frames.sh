#!/usr/bin/env bash
# Replays the probe's walk into a detached tmux pane and prints how long tmux took to take
# it: wall milliseconds a frame and the tmux server's own CPU milliseconds a frame (from
# /proc, so less at the mercy of a busy machine). Frames are drawn with automatic wrapping
# off (the game's setting between frames) or on (as the game draws them in tmux), or both
# one after the other. The end of the stream is marked by a cursor position request, which
# tmux answers only once it has taken every byte before it.
#   scripts/replay-tmux-frames.sh [--size WxH] [--frames N] [--wrap off|on|both] [--attached] [--callgrind] build/native/glimmerholt-probe
# --attached attaches a client to the pane (inside another, detached tmux), so the server
# also draws every frame for a terminal. --callgrind runs the tmux server under valgrind and
# prints the instructions it executed a frame instead of times: the same on a busy machine
# as on an idle one (its start-up is counted too, a few million). Prints the load average
# with the times.
set -euo pipefail
cd "$(dirname "$0")/.."
size=512x160
frames=40
wraps="off on"
attached=0
callgrind=0
while [ $# -gt 0 ]; do
    case $1 in
        --size) size=$2; shift 2 ;;
        --frames) frames=$2; shift 2 ;;
        --wrap) case $2 in both) wraps="off on" ;; off|on) wraps=$2 ;; *) echo "--wrap off|on|both" >&2; exit 2 ;; esac; shift 2 ;;
        --attached) attached=1; shift ;;
        --callgrind) callgrind=1; shift ;;
        *) break ;;
    esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--size WxH] [--frames N] [--wrap off|on|both] [--attached] [--callgrind] PROBE" >&2; exit 2; }
server_command=(tmux)
if [ "$callgrind" = 1 ]; then
    command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 2; }
    server_command=(valgrind -q --tool=callgrind --callgrind-out-file="%q{WORK}/callgrind.%p" tmux)
fi
probe=$1
width=${size%x*}
height=${size#*x}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-replay.XXXXXX")
export WORK  # named in the callgrind file pattern
SOCKET="glimmerholt-replay-$$"
tm() { tmux -L "$SOCKET" "$@"; }
cleanup() {
    tm kill-server 2>/dev/null || true
    tmux -L "$SOCKET-outer" kill-server 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
source tests/e2e/waits.sh

"$probe" walk "$width" "$height" "$frames" >"$WORK/walk"

# Runs in the pane: the terminal raw (to read the answer), the game's screen set-up, then
# the frames as fast as tmux takes them.
cat >"$WORK/replay.py" <<'PY'
import os, sys, termios, time, tty
walk, result, wrap = sys.argv[1], sys.argv[2], sys.argv[3] == "on"
data = open(walk, "rb").read()
frames, i = [], 0
while i < len(data):
    end = data.index(b"\n", i)
    count = int(data[i:end].split()[2])
    body = data[end + 1:end + 1 + count]
    frames.append(b"\x1b[?7h" + body + b"\x1b[?7l" if wrap else body)
    i = end + 1 + count
saved = termios.tcgetattr(0)
tty.setraw(0)
def write(text):
    view = memoryview(text)
    while view:
        view = view[os.write(1, view):]
def taken():
    write(b"\x1b[6n")
    answer = b""
    while not answer.endswith(b"R"):
        answer += os.read(0, 64)
write(b"\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J")
taken()
start = time.perf_counter()
for frame in frames:
    write(frame)
taken()
seconds = time.perf_counter() - start
termios.tcsetattr(0, termios.TCSADRAIN, saved)
with open(result + ".part", "w") as out:
    out.write(f"{len(frames)} {seconds * 1000:.1f} {sum(map(len, frames)) // len(frames)}\n")
os.rename(result + ".part", result)
PY

for wrap in $wraps; do
    rm -f "$WORK/go" "$WORK/result" "$WORK"/callgrind.*
    # valgrind's notes on tmux's terminal calls go to a file of their own.
    "${server_command[@]}" -L "$SOCKET" -f /dev/null new-session -d -x "$width" -y "$height" \
        "while [ ! -e $WORK/go ]; do sleep 0.05; done; python3 $WORK/replay.py $WORK/walk $WORK/result $wrap; exec sleep 600" \
        2>>"$WORK/server-errors"
    server=$(tm display -p '#{pid}')
    if [ "$attached" = 1 ]; then
        tmux -L "$SOCKET-outer" -f /dev/null new-session -d -x "$((width + 2))" -y "$((height + 3))" \
            "TMUX= tmux -L $SOCKET attach"
        wait_for '[ "$(tm list-clients | wc -l)" -ge 1 ]' 30 || { echo "the client did not attach" >&2; exit 1; }
    fi
    cpu_before=$(awk '{print $14 + $15}' "/proc/$server/stat")
    touch "$WORK/go"
    wait_for '[ -s "$WORK/result" ]' 600 || { echo "tmux did not take the frames; the pane shows:" >&2; tm capture-pane -p >&2; exit 1; }
    cpu_after=$(awk '{print $14 + $15}' "/proc/$server/stat")
    read -r count milliseconds bytes <"$WORK/result"
    ticks=$(getconf CLK_TCK)
    [ "$callgrind" = 1 ] || awk -v wrap="$wrap" -v n="$count" -v ms="$milliseconds" -v b="$bytes" -v cpu=$((cpu_after - cpu_before)) -v hz="$ticks" \
        -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v size="$size" -v att="$attached" 'BEGIN {
        printf "%s, wrapping %s%s: %d frames, %d bytes a frame, %.1f ms a frame, tmux server CPU %.1f ms a frame (load %s)\n",
            size, wrap, att == 1 ? ", client attached" : "", n, b, ms / n, cpu * 1000 / hz / n, load }'
    tm kill-server 2>/dev/null || true
    tmux -L "$SOCKET-outer" kill-server 2>/dev/null || true
    if [ "$callgrind" = 1 ]; then
        # callgrind writes its counts as the server exits.
        wait_for '! kill -0 $server 2>/dev/null && [ -s "$WORK/callgrind.$server" ]' 120 ||
            { echo "no callgrind counts from the tmux server" >&2; exit 1; }
        instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$WORK/callgrind.$server")
        echo "$size, wrapping $wrap$([ "$attached" = 1 ] && echo ", client attached"):" \
            "tmux server $((instructions / count / 1000000)) million instructions a frame (callgrind)"
    fi
done
