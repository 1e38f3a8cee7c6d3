#!/usr/bin/env bash
# The Windows build in Wine's console started from a terminal (tmux).
# Legacy mode: Wine draws the game's own screen buffer into the terminal, so the frame
# must fill the pane in 16 colours. Escape mode: the console set-up reaches the terminal
# (alternate screen, hidden cursor). Wine 8's console garbles the text that follows a
# 24-bit colour sequence, so the escape frames and the closing sequences are not read
# back here; the Linux build checks those. Both modes end on Ctrl+C with exit code 0,
# a visible cursor and the terminal settings found at start.
EXE=${EXE:?path of glimmerholt.exe}
GAME=${WINE:-wine}
export WINEDEBUG=-all
source "$(dirname "$0")/../lib.sh"

start_game 80 24 "$EXE" --legacy
wait_for 'frame_is 80 24' 60 || fail "no legacy frame appeared"
expect_full_frame 80 24
capture -e | grep -q $'\e\[9[0-7]m' || fail "no console colours in the legacy frame"
# The scene stands still without input (and keys never count in this console), so
# Wine has nothing new to draw: the game only has to keep running.
sleep 2
game_running || fail "the game ended by itself"
tm send-keys C-c
expect_clean_exit 0 any-screen
stop_server

rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after"
start_game 80 24 "$EXE"
wait_for '[ "$(pane_flag alternate_on)" = 1 ] && [ "$(pane_flag cursor_flag)" = 0 ]' 60 ||
    fail "the console was not set up for escape output"
wait_for '[ -n "$(capture | tr -d " \n")" ]' 20 || fail "nothing was drawn"
game_running || fail "the game ended by itself"
tm send-keys C-c
expect_clean_exit 0 any-screen
echo PASS
