#!/usr/bin/env bash
# The menus and the save file, end to end in tmux: the main menu at start, a new game,
# walking shrinks the distance, Esc saves and offers "Continue", "Exit" asks first and
# "Yes" ends with a full save, a restart resumes where the game was left, and the
# settings screen moves the music bar.
source "$(dirname "$0")/lib.sh"

SAVE=$XDG_DATA_HOME/Glimmerholt/save.dat

# The distance left as the HUD shows it ("NNN m" on the second line).
distance_shown() { capture | sed -n '2p' | grep -o '[0-9]\+ m' | head -1 | cut -d' ' -f1; }

start_game 80 24
wait_for 'screen_has "> New Game"' || fail "the main menu with New Game selected did not appear"
screen_has "Continue" && fail "Continue offered without a saved game"

key Space
wait_for '! screen_has "New Game"' || fail "Space did not start a game"
wait_for '[ "$(distance_shown)" = 1000 ]' || fail "the new game does not start 1000 m from the goal"

press 119  # the stimulus: W held for a second and a half
sleep 1.5
release 119
wait_for '[ "$(distance_shown)" -lt 1000 ]' || fail "holding W did not shrink the distance ($(distance_shown))"
stable_capture >/dev/null  # the walk is over
walked=$(distance_shown)
[ -n "$walked" ] && [ "$walked" -lt 1000 ] || fail "holding W did not shrink the distance ($walked)"

key Escape
wait_for 'screen_has "> Continue"' || fail "Esc did not open the menu with Continue"
wait_for '[ "$(stat -c %s "$SAVE" 2>/dev/null)" = 581352 ]' || fail "Esc did not save the game"

key s; key s; key s
wait_for 'screen_has "> Exit"' || fail "the cursor did not reach Exit"
key Space
wait_for 'screen_has "Exit game?" && screen_has "> No"' || fail "Exit did not ask with No selected"
key w
wait_for 'screen_has "> Yes"' || fail "the cursor did not reach Yes"
key Space
expect_clean_exit 0
[ "$(stat -c %s "$SAVE")" = 581352 ] || fail "the save after exit is not a full game"
[ "$(head -c 4 "$SAVE")" = MQZ4 ] || fail "the save after exit is not version MQZ4"

stop_server
rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after"
start_game 80 24
wait_for 'screen_has "> Continue"' || fail "a restart does not offer Continue"
key Space
wait_for '! screen_has "Continue"' || fail "Continue did not resume the game"
wait_for '[ "$(distance_shown)" = "$walked" ]' || fail "resumed at $(distance_shown) m, left at $walked m"

key Escape
wait_for 'screen_has "> Continue"' || fail "Esc did not open the menu again"
key s; key s
wait_for 'screen_has "> Settings"' || fail "the cursor did not reach Settings"
key Space
wait_for 'screen_has "Music [==========] On"' || fail "the settings screen did not show the music bar"
key a
wait_for 'screen_has "Music [=========-] On"' || fail "A did not lower the music bar"
key s; key s; key s
wait_for 'screen_has "> Back"' || fail "the cursor did not reach Back"
key Space
wait_for 'screen_has "> Settings"' || fail "Back did not return to the main menu"
[ "$(od -An -tu1 -j8 -N1 "$SAVE" | tr -d ' ')" = 9 ] || fail "leaving the settings did not save music volume 9"

tm send-keys C-c
expect_clean_exit 0
echo "PASS (walked from 1000 m to $walked m left)"
