#!/usr/bin/env bash
# Display mode in tmux, which answers none of the window size queries: with the
# fullscreen setting on (no save file) the settings screen's "Display" row reads
# "Windowed", choosing it changes nothing, the game never asks the terminal to switch to
# fullscreen, no answer or query shows on the screen, and the setting saved on leaving
# the settings screen is the real state (windowed).
source "$(dirname "$0")/lib.sh"

SAVE=$XDG_DATA_HOME/Glimmerholt/save.dat
pane_size() { tm display -p '#{pane_width}x#{pane_height}'; }

start_game 80 24
wait_for 'screen_has "> New Game"' 20 || fail "the main menu with New Game selected did not appear"
key s
wait_for 'screen_has "> Settings"' || fail "the cursor did not reach Settings"
key Space
wait_for 'screen_has "Music [==========] On"' || fail "the settings screen did not open"
key s; key s
wait_for 'screen_has "> Display Windowed"' || fail "the Display row does not read Windowed"
key Space
sleep 0.5  # what a switch would have changed has had time to show
wait_for 'screen_has "> Display Windowed"' || fail "the Display row changed though nothing could switch"
[ "$(pane_size)" = 80x24 ] || fail "the pane changed size ($(pane_size))"
capture | grep -qE '\[[0-9;]*t|4;[0-9]+;[0-9]+' && fail "a window size query or answer shows on the screen"
grep -qaE $'\e\\[10;[0-9]*t' "$WORK/raw" && fail "the game asked tmux to switch to fullscreen"
key Escape
wait_for '[ "$(stat -c %s "$SAVE" 2>/dev/null)" = 12 ]' || fail "leaving the settings did not save them"
[ "$(od -An -tu1 -j11 -N1 "$SAVE" | tr -d ' ')" = 0 ] || fail "the saved fullscreen setting is not the real state (windowed)"

tm send-keys C-c
expect_clean_exit 0
capture | grep -qE '\[[0-9;]*t|4;[0-9]+;[0-9]+' && fail "a window size query or answer shows after the exit"
echo "PASS"
