#!/usr/bin/env bash
# Fullscreen through the window manager: xterm with its default resources refuses the
# window operations (no size answers, no CSI 10 t), so the game asks openbox for
# fullscreen with the _NET_WM_STATE_FULLSCREEN client message on xterm's top-level window.
# With the fullscreen setting on (no save file: the default) the xterm covers the screen
# while the game runs, and after Ctrl+C it is back at its own size and place.
# Run by hand: GAME=build/native/glimmerholt bash tests/e2e/xterm_wm_fullscreen.sh
source "$(dirname "$0")/x_session.sh" xterm-wm
x_require Xvfb openbox xterm xdotool xwininfo xprop import convert tesseract

x_fail_details() { xprop -id "$window" _NET_WM_STATE 2>&1; }

# Covering: at the screen's corner and short of its far edges by less than a cell.
is_fullscreen() {
    local x y w h
    read -r x y w h <<<"$(geometry)"
    [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && [ "$w" -gt 1000 ] && [ "$h" -gt 740 ]
}
is_own_window() { [ "$(geometry)" = "$own_geometry" ]; }

start_x_display 1024x768
write_game_script --after-go
X_GEOMETRY=80x24+40+30 start_game_in xterm glimmerholt-wm
own_geometry=$(geometry)
! is_fullscreen || fail "the xterm fills the screen before the game starts"
focus_terminal
touch "$WORK/go"
wait_for is_fullscreen 30 || fail "the game did not make the xterm fullscreen at start-up"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN ||
    fail "the window manager does not hold the xterm fullscreen"
wait_for_game
xdotool key ctrl+c
wait_for '[ -s "$WORK/rc" ]' 20 || fail "Ctrl+C did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
wait_for is_own_window 20 || fail "the exit did not give the xterm its size and place back ($(geometry), expected $own_geometry)"
echo "PASS (xterm $own_geometry, fullscreen while the game ran)"
