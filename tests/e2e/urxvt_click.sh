#!/usr/bin/env bash
# A click after pointer movement strikes in urxvt (rxvt-unicode). Once a button has been
# pressed, urxvt reports motion with no button down as if that button were held
# (CSI < 32 ; x ; y M; before the first press, as 31 with no motion bit), so the press
# that follows must still count as a press. With the duel save (a skeleton of 10 hit
# points just in front, 2 or 4 points a blow): a click on the menu (the menu takes no
# clicks; urxvt now remembers the button), Continue, the pointer moved a little to the
# right (a small turn that keeps the skeleton in front), one click, and the save that Esc
# writes shows one blow and the turn. Run twice: with motion reports alone (no WINDOWID,
# as without X11: the reports above) and with the captured pointer (urxvt's WINDOWID,
# X11: the click comes from the grab). Skipped where urxvt is not installed.
# Run by hand: GAME=build/native/glimmerholt PROBE=build/native/glimmerholt-probe bash tests/e2e/urxvt_click.sh
source "$(dirname "$0")/x_session.sh" urxvt-click
PROBE=${PROBE:?path of the glimmerholt-probe binary}
x_require Xvfb openbox xdotool xwininfo xprop import convert tesseract
x_skip_without urxvt

duel_info() { "$PROBE" duel info 2>&1; }
x_fail_details() { echo "pointer at $(pointer); duel: $(duel_info)"; }
# A blow that hit shows: the crosshair turns orange-red until the next swing (unless the
# player is being hurt, which shows it red for a moment), and the blow's number stands
# beside it for a moment in brown, or red for a critical blow.
hit_shown() { window_has_colour "#FF5A46" "#D27841" "#FF4B41"; }

# strike_after_motion reports|captured: sets result to the skeleton's hit points and the
# yaw after the click.
strike_after_motion() {
    local mode=$1 x y w h start_x start_y step cx cy menu player
    rm -rf "$XDG_DATA_HOME"
    "$PROBE" duel save >/dev/null || fail "the probe could not write the duel save"
    if [ "$mode" = reports ]; then write_game_script --no-windowid --silent; else write_game_script --silent; fi
    start_game_in urxvt "glimmerholt-click-$mode"
    wait_for_game
    if [ "$mode" = captured ] && [ -z "$(game_windowid)" ]; then fail "urxvt gave the game no WINDOWID"; fi
    focus_terminal
    read -r x y w h <<<"$(geometry)"
    start_x=$((x + w / 4)) start_y=$((y + h / 2))  # off the centre, where the capture puts it
    xdotool mousemove "$start_x" "$start_y"
    wait_for "pointer_at $start_x $start_y" 10 || fail "the pointer did not reach the window"
    menu=$(menu_picture "Continue")
    xdotool click 1
    leave_menu "$menu"
    # The skeleton fights back from now on: the play until Esc is kept short.
    if [ "$mode" = reports ]; then
        # Motion reports with no button down: the first after the capture only tells where
        # the pointer is (down and back: a tilt), then 4 steps of 8 px to the right.
        xdotool mousemove "$start_x" $((start_y + 40))
        xdotool mousemove "$start_x" "$start_y"
        for step in 8 16 24 32; do xdotool mousemove $((start_x + step)) "$start_y"; done
    else
        wait_for "! pointer_at $start_x $start_y" 20 || fail "Continue did not capture the pointer"
        read -r cx cy <<<"$(pointer)"
        xdotool mousemove $((cx + 32)) "$cy"
        wait_for "pointer_at $cx $cy" 20 || fail "the game did not take the pointer back to the centre"
    fi
    xdotool click 1
    # Esc must not come in the same reading as the click: the blow is seen first.
    wait_for hit_shown 30 || fail "the click after the movement dealt no blow ($mode)"
    player=$(escape_and_save "after the click ($mode)")
    result="$(duel_info | sed -n 's/.* hp \([0-9]*\).*/\1/p') $(cut -d' ' -f4 <<<"$player")"
    stop_terminal
}

start_x_display 1280x800
results=()
for mode in reports captured; do
    strike_after_motion "$mode"
    results+=("$mode: hp $result")
    read -r hp yaw <<<"$result"
    # One blow of 2 or 4 points.
    [ "$hp" = 8 ] || [ "$hp" = 6 ] || fail "the click did not deal one blow ($mode): hit points 10 -> $hp"
    # 32 px at 0.0025 rad a pixel (the reports count whole cells: 30 to 40 px here).
    awk -v y="$yaw" 'BEGIN { if (y < 0) y = -y; exit !(y > 0.07 && y < 0.105) }' ||
        fail "the movement before the click did not turn the view by about 0.08 rad ($mode): yaw $yaw"
done
echo "PASS (${results[*]})"
