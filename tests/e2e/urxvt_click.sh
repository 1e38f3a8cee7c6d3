#!/usr/bin/env bash
# A click after pointer movement strikes in urxvt (rxvt-unicode). Once a button has been
# pressed, urxvt reports motion with no button down as if that button were held
# (CSI < 32 ; x ; y M; before the first press, as 31 with no motion bit), so the press
# that follows must still count as a press. With the duel save (a skeleton of 10 hit
# points just in front, 2 or 4 points a blow): Continue, a click (a blow), Esc; Continue
# again, the pointer moved a little to the right (a small turn that keeps the skeleton in
# front), a click, Esc. Each save that Esc writes shows one more blow, the second the
# turn. Run twice: with motion reports alone (no WINDOWID, as without X11: the reports
# above) and with the captured pointer (urxvt's WINDOWID, X11: the clicks come from the
# grab). Skipped where urxvt is not installed.
# Run by hand: GAME=build/native/glimmerholt PROBE=build/native/glimmerholt-probe bash tests/e2e/urxvt_click.sh
source "$(dirname "$0")/x_session.sh" urxvt-click
PROBE=${PROBE:?path of the glimmerholt-probe binary}
x_require Xvfb openbox xdotool xwininfo xprop import convert tesseract
x_skip_without urxvt

duel_info() { "$PROBE" duel info 2>&1; }
x_fail_details() { echo "pointer at $(pointer); duel: $(duel_info)"; }
# The blow's number beside the crosshair, in its colour: brown, or red for a critical blow.
hit_number_shown() { window_has_colour "#D27841" "#FF4B41"; }

# Leaves the menu with the pointer at start_x start_y and waits for play (and, with the
# captured pointer, for the capture).
resume_play() {
    local menu
    xdotool mousemove "$start_x" "$start_y"
    wait_for "pointer_at $start_x $start_y" 10 || fail "the pointer did not reach the window"
    menu=$(menu_picture "Continue")
    leave_menu "$menu"
    if [ "$mode" = captured ]; then
        wait_for "! pointer_at $start_x $start_y" 20 || fail "Continue did not capture the pointer"
    fi
    wait_for '! hit_number_shown' 30 || fail "the last blow's number stays on screen"
}

# One click; Esc must not come in the same reading as the click, so the blow is seen
# first. Prints the skeleton's hit points and the yaw from the save that Esc writes.
click_and_save() {
    local player
    xdotool click 1
    wait_for hit_number_shown 30 || fail "the click dealt no blow ($1)"
    player=$(escape_and_save "$1")
    echo "$(duel_info | sed -n 's/.* hp \([0-9]*\).*/\1/p') $(cut -d' ' -f4 <<<"$player")"
}

# strike_after_motion reports|captured: sets result to the hit points after the first and
# the second click and the yaw after the second.
strike_after_motion() {
    local x y w h step cx cy first second
    mode=$1
    rm -rf "$XDG_DATA_HOME"
    "$PROBE" duel save >/dev/null || fail "the probe could not write the duel save"
    if [ "$mode" = reports ]; then write_game_script --no-windowid --silent; else write_game_script --silent; fi
    start_game_in urxvt "glimmerholt-click-$mode"
    if [ "$mode" = captured ] && [ -z "$(game_windowid)" ]; then fail "urxvt gave the game no WINDOWID"; fi
    focus_terminal
    read -r x y w h <<<"$(geometry)"
    start_x=$((x + w / 4)) start_y=$((y + h / 2))  # off the centre, where the capture puts it
    resume_play
    first=$(click_and_save "the first click ($mode)")
    resume_play
    if [ "$mode" = reports ]; then
        # Motion reports with no button down: the first after the capture only tells where
        # the pointer is (down and back: a tilt), then 4 steps of 8 px to the right.
        xdotool mousemove "$start_x" $((start_y + 40))
        xdotool mousemove "$start_x" "$start_y"
        for step in 8 16 24 32; do xdotool mousemove $((start_x + step)) "$start_y"; done
    else
        read -r cx cy <<<"$(pointer)"
        xdotool mousemove $((cx + 32)) "$cy"
        wait_for "pointer_at $cx $cy" 20 || fail "the game did not take the pointer back to the centre"
    fi
    second=$(click_and_save "the click after the movement ($mode)")
    result="${first% *} ${second}"
    stop_terminal
}

start_x_display 1280x800
results=()
for mode in reports captured; do
    strike_after_motion "$mode"
    results+=("$mode: hp $result")
    read -r first_hp second_hp yaw <<<"$result"
    # A blow is 2 or 4 points; the skeleton still stands after two.
    case "$first_hp $((first_hp - second_hp))" in
        "8 2" | "8 4" | "6 2" | "6 4") ;;
        *) fail "the two clicks did not deal one blow each ($mode): hit points 10 -> $first_hp -> $second_hp" ;;
    esac
    # 32 px at 0.0025 rad a pixel (the reports count whole cells: 30 to 40 px here).
    awk -v y="$yaw" 'BEGIN { if (y < 0) y = -y; exit !(y > 0.07 && y < 0.105) }' ||
        fail "the movement before the click did not turn the view by about 0.08 rad ($mode): yaw $yaw"
done
echo "PASS (${results[*]})"
