#!/usr/bin/env bash
# Arrows and Enter in the menus, end to end in tmux with the sequences a terminal sends
# (no key releases): Up and Down move the cursor like W and S, Left and Right set the
# volume like A and D, Enter chooses like Space, in the main menu, the settings and the
# exit confirmation; in play the arrows still turn the view and Enter opens nothing.
source "$(dirname "$0")/lib.sh"

# Without key releases the game holds a tapped key until its auto-repeat would have
# arrived (about 0.6 s after the game read it); the same key read again sooner counts as
# that repeat. Taps go a second apart, so that even a game slowed down by a busy machine
# reads each one as a press of its own.
tap() {
    sleep 1
    tm send-keys "$1"
}

start_game 80 24
wait_for 'screen_has "> New Game"' 20 || fail "the main menu with New Game selected did not appear"
tap Down
wait_for 'screen_has "> Settings"' 20 || fail "Down did not move to Settings"
tap Enter
wait_for 'screen_has "> Music [==========] On"' 20 || fail "Enter did not open the settings"
tap Left
wait_for 'screen_has "> Music [=========-] On"' 20 || fail "Left did not lower the music volume"
tap Right
wait_for 'screen_has "> Music [==========] On"' 20 || fail "Right did not raise the music volume"
tap Up
wait_for 'screen_has "> Back"' 20 || fail "Up did not wrap to Back"
tap Enter
wait_for 'screen_has "> Settings"' 20 || fail "Enter on Back did not return to the main menu"
tap Up
wait_for 'screen_has "> New Game"' 20 || fail "Up did not move to New Game"
tap Enter
wait_for '! screen_has "New Game"' 20 || fail "Enter on New Game did not start a game"

# In play: Right turns the view; Enter opens nothing.
wait_for '[ "$(stable_capture)" = "$(start_view 80 24)" ]' 20 || fail "the new game does not show the start view"
tap Right
wait_for '[ "$(capture)" != "$(start_view 80 24)" ]' 20 || fail "Right did not turn the view in play"
turned=$(stable_capture)
tap Enter
tap Left  # read after Enter: once the view turns back, Enter has been handled
wait_for '[ "$(capture)" != "$turned" ]' 20 || fail "Left did not turn the view in play"
screen_has "Continue" && fail "Enter opened the menu in play"
screen_has "Damage" && fail "Enter opened the shop in play"

tap Escape
wait_for 'screen_has "> Continue"' 20 || fail "Esc did not open the menu"
tap Up
wait_for 'screen_has "> Exit"' 20 || fail "Up did not wrap to Exit"
tap Enter
wait_for 'screen_has "Exit game?" && screen_has "> No"' 20 || fail "Enter on Exit did not ask with No selected"
tap Down
wait_for 'screen_has "> Yes"' 20 || fail "Down did not wrap to Yes"
tap Enter
expect_clean_exit 0
echo "PASS"
