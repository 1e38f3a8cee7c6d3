#!/usr/bin/env bash
# Exact keys on an X11 desktop: the game runs in tmux inside an xterm on a display of its
# own (Xvfb without auto-repeat), xterm names its window in WINDOWID, and the game asks
# the X server which keys are down while that window has the focus. A W held for a second
# then walks for the whole second, where the terminal's single byte alone would make only
# a short step; menus still take their keys from the bytes. Driven with xdotool, read
# with capture-pane and from the save file that Esc writes.
source "$(dirname "$0")/lib.sh"
for tool in Xvfb xterm xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done

xvfb_pid=""
xterm_pid=""
stop_display() {
    [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    cleanup
}
trap stop_display EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ardelay 60000 -arinterval 60000 \
    3>"$WORK/display" >/dev/null 2>&1 &
xvfb_pid=$!
wait_for '[ -s "$WORK/display" ]' 30 || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$WORK/display")

SAVE=$XDG_DATA_HOME/Glimmerholt/save.dat
# Esc in play saves and opens the menu; prints "x z" from that save.
save_position() {
    rm -f "$SAVE"
    xdotool key Escape
    wait_for 'screen_has "> Continue"' 30 || fail "Esc did not open the menu with Continue"
    wait_for '[ -s "$SAVE" ]' 30 || fail "Esc did not save the game"
    "$PROBE" save info | awk '$1 == "player" { print $2, $4; found = 1 } END { exit !found }' ||
        fail "the probe found no player in the save"
}

write_run_script --silent
# xterm sets WINDOWID for tmux, whose server hands it on to the game.
xterm -geometry 80x24 -e tmux -L "$SOCKET" -f /dev/null new-session "bash $WORK/run.sh" >/dev/null 2>&1 &
xterm_pid=$!
wait_for '[ -s "$WORK/pid" ]' 60 || fail "the game did not start in xterm"
tm set -s escape-time 10
window=$(tr '\0' '\n' <"/proc/$(game_pid)/environ" | sed -n 's/^WINDOWID=//p')
[ -n "$window" ] || fail "the game has no WINDOWID"
wait_for 'screen_has "> New Game"' 60 || fail "the main menu did not appear"
xdotool windowfocus "$window"
wait_for '[ "$(xdotool getwindowfocus)" = "$window" ]' 30 || fail "xterm did not get the focus"

xdotool key space
wait_for '! screen_has "New Game"' 30 || fail "Space did not start a game"
save_position >"$WORK/pose"; read -r x0 z0 <"$WORK/pose"
xdotool key space
wait_for '! screen_has "Continue"' 30 || fail "Space on Continue did not resume the game"
xdotool keydown w
sleep 1  # the stimulus: W held for a second
xdotool keyup w
wait_until_still
save_position >"$WORK/pose"; read -r x1 z1 <"$WORK/pose"
walked=$(awk -v a="$x0" -v b="$z0" -v c="$x1" -v d="$z1" 'BEGIN { printf "%.3f", sqrt((c - a) ^ 2 + (d - b) ^ 2) }')
awk -v s="$walked" 'BEGIN { exit !(s >= 1.5) }' ||
    fail "W held for a second moved the player $walked m (from $x0 $z0 to $x1 $z1); expected a walk of about 3 m"

xdotool key --delay 150 s s s
wait_for 'screen_has "> Exit"' 30 || fail "S did not move the menu cursor to Exit"
xdotool key space
wait_for 'screen_has "> No"' 30 || fail "Exit did not ask"
xdotool key --delay 150 w space
wait_for '[ -s "$WORK/rc" ]' 30 || fail "Yes did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
echo "PASS (W held for a second walked $walked m)"
