# Shared helpers for the terminal end-to-end tests: each test runs the real program in
# a tmux server of its own and removes the server, the game and its files on exit.
# Usage: source lib.sh, then start_game WIDTH HEIGHT [options...].
set -euo pipefail

GAME=${GAME:?path of the glimmerholt binary}
PROBE=${PROBE:?path of the glimmerholt-probe binary}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-e2e.XXXXXX")
SOCKET="glimmerholt-$(basename "$0" .sh)-$$"
# The game saves at exit: keep its save file inside the test's own folder.
export XDG_DATA_HOME="$WORK/data"
# Keys reach the game as the bytes tmux sends; on an X11 desktop the game would otherwise
# ask the X server which keys are down, and the injected ones never are.
unset WINDOWID

tm() { tmux -L "$SOCKET" "$@"; }
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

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

# Ends the tmux server between two runs of the game in one test.
stop_server() { tm kill-server 2>/dev/null || true; }

fail() {
    echo "FAIL: $*" >&2
    echo "--- pane ---" >&2
    tm capture-pane -p >&2 2>/dev/null || true
    exit 1
}

# Starts the game in a detached WIDTHxHEIGHT pane. The wrapper records the terminal
# settings before and after, the game's pid and its exit code, then keeps the pane open
# for inspection. Raw output is copied to $WORK/raw.
start_game() {
    local width=$1 height=$2
    shift 2
    write_run_script "$@"
    tm -f /dev/null new-session -d -x "$width" -y "$height" "bash $WORK/run.sh"
    tm set -s escape-time 10
    tm pipe-pane -o "cat >>$WORK/raw"
    wait_for '[ -s "$WORK/pid" ]' 60 || fail "the game did not start"
}

# Writes $WORK/run.sh, the wrapper that start_game runs in the pane.
write_run_script() {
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
}

game_pid() { cat "$WORK/pid"; }
game_running() { kill -0 "$(game_pid)" 2>/dev/null; }
pane_flag() { tm display -p "#{$1}"; }
capture() { tm capture-pane -p "$@"; }
screen_has() { capture | grep -qF -- "$1"; }

# Keys go in as kitty-protocol press and release reports (tmux itself sends no releases),
# so each tap is exactly one press. press and release take the key's code; key takes a
# letter, Space or Escape.
hex() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' '; }
press() { tm send-keys -H $(hex $'\e['"$1"'u'); }
release() { tm send-keys -H $(hex $'\e['"$1"';1:3u'); }
key() {
    local code
    case $1 in Space) code=32 ;; Escape) code=27 ;; *) code=$(printf '%d' "'$1") ;; esac
    press "$code"; sleep 0.08; release "$code"; sleep 0.2
}

# Waits until two captures 100 ms apart agree and prints that capture.
stable_capture() {
    local previous current
    previous=$(capture "$@")
    for _ in $(seq 600); do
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

# From play to the end through the menu: Esc, down to "Exit", "Yes". The game is left
# ending; expect_clean_exit checks how.
exit_through_menu() {
    key Escape
    wait_for 'screen_has "> Continue"' || fail "Esc did not open the menu"
    key s; key s; key s
    wait_for 'screen_has "> Exit"' || fail "the cursor did not reach Exit"
    key Space
    wait_for 'screen_has "Exit game?"' || fail "Exit did not ask"
    key w
    wait_for 'screen_has "> Yes"' || fail "the cursor did not reach Yes"
    key Space
}

# The 64-bit FNV-1a of a file in hex: the digest the timedemo prints for a saved state.
fnv64() {
    python3 -c '
import sys
h = 0xcbf29ce484222325
for b in open(sys.argv[1], "rb").read():
    h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
print("%016x" % h)' "$1"
}

# Waits for the game to end and checks the exit code (default 0), the normal screen
# (unless the second argument is "any-screen"), a visible cursor and the terminal
# settings found at start.
expect_clean_exit() {
    local expected=${1:-0} screen=${2:-normal-screen}
    wait_for '[ -s "$WORK/rc" ]' 60 || fail "the game did not end"
    [ "$(cat "$WORK/rc")" = "$expected" ] || fail "exit code $(cat "$WORK/rc"), expected $expected"
    wait_for '[ -s "$WORK/stty-after" ]' 30 || fail "no terminal settings after exit"
    cmp -s "$WORK/stty-before" "$WORK/stty-after" || fail "terminal settings not restored"
    # tmux reads the pane's output on its own schedule: give it time to catch up.
    if [ "$screen" = normal-screen ]; then
        wait_for '[ "$(pane_flag alternate_on)" = 0 ]' 30 || fail "still on the alternate screen"
    fi
    wait_for '[ "$(pane_flag cursor_flag)" = 1 ]' 30 || fail "cursor still hidden"
}

# Checks that every one of the pane's HEIGHT lines is WIDTH cells of frame.
expect_full_frame() {
    local width=$1 height=$2 screen lines
    screen=$(stable_capture)
    lines=$(printf '%s\n' "$screen" | wc -l)
    [ "$lines" -eq "$height" ] || fail "$lines lines, expected $height"
    printf '%s\n' "$screen" | awk -v w="$width" 'length($0) != w || substr($0, 1, 1) == " " || substr($0, w, 1) == " " { bad = 1 } END { exit bad }' ||
        fail "the frame does not fill ${width}x${height}"
    [ "$screen" = "$(start_view "$width" "$height" --menu)" ] || fail "the frame was not drawn for ${width}x${height}"
}

# A new game's view from the start point as the probe renders it, trailing spaces
# dropped as capture-pane drops them; rendered once per size. With "--menu" as the third
# word: the start screen, that view under the main menu with "New Game" selected.
start_view() {
    local view="$WORK/start-view-$1x$2${3:-}"
    [ -s "$view" ] || "$PROBE" frame "$1" "$2" --text ${3:-} | sed 's/ *$//' >"$view"
    cat "$view"
}

# True while the pane shows the start screen at WIDTH x HEIGHT.
shows_start_view() { [ "$(capture)" = "$(start_view "$1" "$2" --menu)" ]; }

# Waits until the game writes more output: frames keep coming even when nothing changes
# (an unchanged escape frame is its closing reset).
expect_more_frames() {
    local before
    before=$(stat -c %s "$WORK/raw")
    wait_for "[ \$(stat -c %s '$WORK/raw') -gt $before ]" 30 || fail "frames stopped${1:+ ($1)}"
}

# True when the pane shows exactly HEIGHT lines of WIDTH cells (a drawn frame).
frame_is() {
    local screen
    screen=$(capture)
    [ "$(printf '%s\n' "$screen" | wc -l)" -eq "$2" ] &&
        printf '%s\n' "$screen" | awk -v w="$1" 'length($0) != w { bad = 1 } END { exit bad }'
}
