#!/usr/bin/env bash
# Display mode of the Linux build in xterm (window operations allowed) under Xvfb with a
# window manager (openbox) that carries out fullscreen requests. The xterm's own size and
# place are read with xwininfo before the game starts; with the fullscreen setting on
# (no save file) the game switches the xterm to fullscreen at start-up; the settings
# screen's "Display" row reads "Fullscreen" (by OCR), choosing it gives the xterm its own
# size and place back and the row reads "Windowed", choosing it again makes it fullscreen
# again; Ctrl+C ends the game with exit code 0 and the xterm gets its own size and place
# back. The xterm stays open after the game (its shell waits), so it can be looked at.
# Run by hand: GAME=build/native/glimmerholt bash tests/e2e/xterm_display_mode.sh
source "$(dirname "$0")/x_session.sh" xterm-display
x_require Xvfb openbox xterm xdotool xwininfo xprop import convert tesseract

# Fullscreen as xterm carries it out under openbox: the window fills the screen inside the
# window manager's frame (xterm keeps its size to whole cells, so it may end a little
# short of the far edges).
is_fullscreen() {
    local x y w h
    read -r x y w h <<<"$(geometry)"
    [ "$x" -le 2 ] && [ "$y" -le 30 ] && [ "$w" -gt 990 ] && [ "$h" -gt 700 ]
}
is_own_window() { [ "$(geometry)" = "$own_geometry" ]; }

# OCR reads the cursor ">" now and then as ">»": the text is compared without "»".
menu_has() { window_text | tr -d '\302\273' | grep -qF -- "$1"; }
key() { xdotool key "$1"; }
# Presses the key again (up to three times) until the condition holds: a key pressed
# while the game is busy switching may be taken before the menu is drawn.
press_until() {
    local name=$1 condition=$2 message=$3
    for _ in 1 2 3; do
        key "$name"
        if wait_for "$condition" 10; then return 0; fi
    done
    fail "$message"
}

start_x_display 1024x768
write_game_script --after-go
X_GEOMETRY=80x24+40+30 start_game_in xterm glimmerholt-xterm -xrm 'XTerm*allowWindowOps: true'
own_geometry=$(geometry)
! is_fullscreen || fail "the xterm fills the screen before the game starts"
touch "$WORK/go"
wait_for is_fullscreen 30 || fail "the game did not make the xterm fullscreen at start-up"
focus_terminal
wait_for 'menu_has "> New Game"' 60 || fail "the main menu did not appear"
press_until s 'menu_has "> Settings"' "the cursor did not reach Settings"
press_until space 'menu_has "Music"' "the settings screen did not open"
press_until s 'menu_has "> Sound"' "the cursor did not reach Sound"
press_until s 'menu_has "> Display"' "the cursor did not reach Display"
menu_has "> Display Fullscreen" || fail "the Display row does not read Fullscreen"
key space
wait_for is_own_window 20 || fail "Display did not give the xterm its size and place back ($(geometry), expected $own_geometry)"
wait_for 'menu_has "> Display Windowed"' 10 || fail "the Display row does not read Windowed after the switch"
key space
wait_for is_fullscreen 20 || fail "Display did not make the xterm fullscreen again"
wait_for 'menu_has "> Display Fullscreen"' 10 || fail "the Display row does not read Fullscreen again"
xdotool key ctrl+c
wait_for '[ -s "$WORK/rc" ]' 20 || fail "Ctrl+C did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
wait_for is_own_window 20 || fail "the exit did not give the xterm its size and place back ($(geometry), expected $own_geometry)"
echo "PASS (xterm $own_geometry)"
