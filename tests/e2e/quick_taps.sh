#!/usr/bin/env bash
# Quick taps in a terminal that sends no key releases (tmux): two taps 0.15 s apart move
# the menu cursor two rows, and a single tap of W or of the right arrow in play makes a
# small step or turn, not the long walk of a key held until its auto-repeat is overdue.
# Positions are read from the save file that Esc writes, with the probe.
source "$(dirname "$0")/lib.sh"

SAVE=$XDG_DATA_HOME/Glimmerholt/save.dat
# Esc in play saves and opens the menu; prints "x z yaw" from that save.
save_pose() {
    rm -f "$SAVE"
    tm send-keys Escape
    wait_for 'screen_has "> Continue"' 30 || fail "Esc did not open the menu with Continue"
    wait_for '[ -s "$SAVE" ]' 30 || fail "Esc did not save the game"
    "$PROBE" save info | awk '$1 == "player" { print $2, $4, $6; found = 1 } END { exit !found }' ||
        fail "the probe found no player in the save"
}
resume() {
    tm send-keys Space
    wait_for '! screen_has "Continue"' 30 || fail "Space on Continue did not resume the game"
}

start_game 80 24 --silent
wait_for 'screen_has "> New Game"' 30 || fail "the main menu with New Game selected did not appear"

# Two taps 0.15 s apart: New Game -> Settings -> Exit; one more row would wrap to New Game.
tm send-keys s; sleep 0.15; tm send-keys s
wait_for 'screen_has "> Exit"' 30 || fail "two quick taps of S did not move the cursor two rows"
[[ "$(stable_capture)" == *"> Exit"* ]] || fail "the cursor did not stay on Exit"
tm send-keys w; sleep 0.15; tm send-keys w
wait_for 'screen_has "> New Game"' 30 || fail "two quick taps of W did not move the cursor back two rows"
[[ "$(stable_capture)" == *"> New Game"* ]] || fail "the cursor did not stay on New Game"

tm send-keys Space
wait_for '! screen_has "New Game"' 30 || fail "Space did not start a game"
save_pose >"$WORK/pose"; read -r x0 z0 yaw0 <"$WORK/pose"
resume
tm send-keys w
wait_until_still
save_pose >"$WORK/pose"; read -r x1 z1 yaw1 <"$WORK/pose"
step=$(awk -v a="$x0" -v b="$z0" -v c="$x1" -v d="$z1" 'BEGIN { printf "%.3f", sqrt((c - a) ^ 2 + (d - b) ^ 2) }')
awk -v s="$step" 'BEGIN { exit !(s > 0.05 && s <= 0.5) }' ||
    fail "one tap of W moved the player $step m (from $x0 $z0 to $x1 $z1); expected more than 0 and at most 0.5"

resume
tm send-keys Right
wait_until_still
save_pose >"$WORK/pose"; read -r _ _ yaw2 <"$WORK/pose"
turn=$(awk -v a="$yaw1" -v b="$yaw2" 'BEGIN { d = b - a; if (d < 0) d = -d; printf "%.4f", d }')
# The arrows turn 2.5 rad/s; a tap reads held for about three sub-steps (0.1 s).
awk -v t="$turn" 'BEGIN { exit !(t > 0.01 && t <= 0.3) }' ||
    fail "one tap of the right arrow turned the view $turn rad (yaw $yaw1 -> $yaw2); expected a small turn"

tm send-keys C-c
expect_clean_exit 0
echo "PASS (one tap: step $step m, turn $turn rad)"
