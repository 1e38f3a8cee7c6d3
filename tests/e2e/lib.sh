# Shared helpers for the terminal end-to-end tests: each test runs the real program in
# a tmux server of its own and removes the server, the game and its files on exit.
# Usage: source lib.sh, then start_game WIDTH HEIGHT [options...].
set -euo pipefail

GAME=${GAME:?path of the glimmerholt binary}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-e2e.XXXXXX")
SOCKET="glimmerholt-$(basename "$0" .sh)-$$"
# The game saves at exit: keep its save file inside the test's own folder.
export XDG_DATA_HOME="$WORK/data"

tm() { tmux -L "$SOCKET" "$@"; }

cleanup() {
    local pid
    pid=$(cat "$WORK/pid" 2>/dev/null || true)
    tm kill-server 2>/dev/null || true
    if [ -n "$pid" ]; then
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# Ends the tmux server between two runs of the game in one test, and waits until the
# server and the game are gone, so that the next server can take the socket.
stop_server() {
    local pid
    pid=$(cat "$WORK/pid" 2>/dev/null || true)
    tm kill-server 2>/dev/null || true
    wait_for '! tm list-sessions >/dev/null 2>&1' 5 || true
    if [ -n "$pid" ]; then wait_for '! kill -0 "$pid" 2>/dev/null' 5 || true; fi
}

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$WORK/rc" ]; then echo "the game ended with exit code $(cat "$WORK/rc")" >&2; fi
    echo "--- pane ---" >&2
    tm capture-pane -p 2>/dev/null >&2 || true
    if [ -n "${E2E_DEBUG:-}" ]; then sleep 1; tm capture-pane -p >&2; tm display -p '#{pane_width}x#{pane_height} #{alternate_on}' >&2; tail -c 400 "$WORK/raw" | od -c | tail -12 >&2; fi
    exit 1
}

# Polls a condition (a command) every 50 ms for up to $2 seconds (default 10).
wait_for() {
    local condition=$1 limit=${2:-10}
    local tries=$((limit * 20))
    for _ in $(seq "$tries"); do
        if eval "$condition"; then return 0; fi
        sleep 0.05
    done
    return 1
}

# Starts the game in a detached WIDTHxHEIGHT pane. The wrapper records the terminal
# settings before and after, the game's pid and its exit code, then keeps the pane open
# for inspection. Raw output is copied to $WORK/raw.
start_game() {
    local width=$1 height=$2
    shift 2
    local args="" arg
    for arg in "$@"; do args+=" $(printf '%q' "$arg")"; done
    # The game runs in the foreground (it must own the terminal); the shell that execs
    # it tells its pid first.
    # With JOB_CONTROL=1 the wrapper runs the game as a job of its own, as an interactive
    # shell does, so Ctrl+Z can stop it; it is brought back with "fg" once the test
    # creates $WORK/continue.
    cat >"$WORK/run.sh" <<SCRIPT
[ "${JOB_CONTROL:-0}" = 1 ] && set -m
stty -g >"$WORK/stty-before"
bash -c 'echo \$\$ >"$WORK/pid"; exec "\$0" "\$@"' "$GAME"$args
rc=\$?
while [ \$rc = 148 ]; do
    while [ ! -e "$WORK/continue" ]; do sleep 0.05; done
    rm -f "$WORK/continue"
    fg >/dev/null
    rc=\$?
done
echo \$rc >"$WORK/rc"
stty -g >"$WORK/stty-after"
exec sleep 600
SCRIPT
    tm -f /dev/null new-session -d -x "$width" -y "$height" "bash $WORK/run.sh"
    tm set -s escape-time 10
    tm pipe-pane -o "cat >>$WORK/raw"
    wait_for '[ -s "$WORK/pid" ]' 5 || fail "the game did not start"
}

game_pid() { cat "$WORK/pid"; }
game_running() { kill -0 "$(game_pid)" 2>/dev/null; }
pane_flag() { tm display -p "#{$1}"; }
capture() { tm capture-pane -p "$@"; }

# Waits until two captures 100 ms apart agree and prints that capture.
stable_capture() {
    local previous current
    previous=$(capture "$@")
    for _ in $(seq 100); do
        sleep 0.1
        current=$(capture "$@")
        if [ "$current" = "$previous" ]; then
            printf '%s\n' "$current"
            return 0
        fi
        previous=$current
    done
    fail "the pane never settled"
}

# Waits for the game to end and checks the exit code (default 0), the normal screen
# (unless the second argument is "any-screen"), a visible cursor and the terminal
# settings found at start.
expect_clean_exit() {
    local expected=${1:-0} screen=${2:-normal-screen}
    wait_for '[ -s "$WORK/rc" ]' 10 || fail "the game did not end"
    [ "$(cat "$WORK/rc")" = "$expected" ] || fail "exit code $(cat "$WORK/rc"), expected $expected"
    wait_for '[ -s "$WORK/stty-after" ]' 5 || fail "no terminal settings after exit"
    cmp -s "$WORK/stty-before" "$WORK/stty-after" || fail "terminal settings not restored"
    # tmux reads the pane's output on its own schedule: give it time to catch up.
    if [ "$screen" = normal-screen ]; then
        wait_for '[ "$(pane_flag alternate_on)" = 0 ]' 5 || fail "still on the alternate screen"
    fi
    wait_for '[ "$(pane_flag cursor_flag)" = 1 ]' 5 || fail "cursor still hidden"
}

# True when the pane shows a frame of exactly WIDTH x HEIGHT cells, every line full.
frame_fills() {
    local width=$1 height=$2 screen
    screen=$(capture)
    [ "$(printf '%s\n' "$screen" | wc -l)" -eq "$height" ] || return 1
    printf '%s\n' "$screen" | awk -v w="$width" 'length($0) != w || substr($0, 1, 1) == " " || substr($0, w, 1) == " " { bad = 1 } END { exit bad }'
}

# Waits until the pane shows the full WIDTH x HEIGHT frame in two captures in a row
# (one capture may catch the screen cleared for a redraw before the frame arrives).
expect_full_frame() {
    local width=$1 height=$2
    wait_for "frame_fills $width $height && frame_fills $width $height" 10 ||
        fail "the frame does not fill ${width}x${height}"
}

# True when the pane shows exactly HEIGHT lines of WIDTH cells (a drawn frame).
frame_is() {
    local screen
    screen=$(capture)
    [ "$(printf '%s\n' "$screen" | wc -l)" -eq "$2" ] &&
        printf '%s\n' "$screen" | awk -v w="$1" 'length($0) != w { bad = 1 } END { exit bad }'
}

# How many times the game has cleared the screen for a full redraw so far.
screen_clears() { grep -ao $'\e\[2J' "$WORK/raw" 2>/dev/null | wc -l; }

# Waits until the game has written more output than the given byte count: frames keep
# coming (an unchanged frame still writes its closing reset).
output_grows_from() { wait_for "[ \$(stat -c %s '$WORK/raw' 2>/dev/null || echo 0) -gt $1 ]" "${2:-3}"; }
raw_size() { stat -c %s "$WORK/raw" 2>/dev/null || echo 0; }
