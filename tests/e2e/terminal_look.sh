#!/usr/bin/env bash
# The same hand movement turns the view by the same angle in every terminal: 600 px of
# pointer movement to the right turns 1.5 rad (0.0025 rad a pixel, as in the Windows
# build) within 5 %, in xterm and in xfce4-terminal (VTE: no pixel size through the tty,
# the cell's size from its answer to CSI 14 t), each with the captured pointer (the
# terminal's WINDOWID, X11) and with motion reports alone (no WINDOWID, as without X11);
# in urxvt as well where it is installed.
# Each run: a new game, Esc (the save gives the yaw before), Continue with the pointer in
# the window (the capture engages), the movement, Esc (the yaw after). Skipped where
# xfce4-terminal is not installed.
# Run by hand: GAME=build/native/glimmerholt PROBE=build/native/glimmerholt-probe bash tests/e2e/terminal_look.sh
source "$(dirname "$0")/x_session.sh" terminal-look
PROBE=${PROBE:?path of the glimmerholt-probe binary}
x_require Xvfb openbox xterm xdotool xwininfo xprop import convert tesseract
x_skip_without xfce4-terminal

x_fail_details() { echo "pointer at $(pointer), turns so far: ${turns[*]:-none}"; }

# The movement as motion reports: the first report after the capture only tells where the
# pointer is, so it is first moved down and back (a tilt, no turn), then right in steps.
move_by_reports() {
    local x=$1 y=$2 step
    xdotool mousemove "$x" $((y + 40))
    xdotool mousemove "$x" "$y"
    for step in $(seq 20 20 600); do xdotool mousemove $((x + step)) "$y"; done
    wait_until_still
}

# The movement under the capture: 12 steps of 50 px, each read and taken back to the
# window's centre by the game before the next.
move_captured() {
    local cx cy
    read -r cx cy <<<"$(pointer)"
    for _ in $(seq 12); do
        xdotool mousemove $((cx + 50)) "$cy"
        wait_for "pointer_at $cx $cy" 20 || fail "the game did not take the pointer back to the centre"
    done
}

# measure_turn TERMINAL captured|reports: sets turn, in radians.
measure_turn() {
    local terminal=$1 mode=$2 menu x y w h start_x start_y before after
    rm -rf "$XDG_DATA_HOME"
    if [ "$mode" = reports ]; then write_game_script --no-windowid --silent; else write_game_script --silent; fi
    start_game_in "$terminal" "glimmerholt-look-$terminal"
    wait_for_game
    if [ "$mode" = captured ] && [ -z "$(game_windowid)" ]; then fail "$terminal gave the game no WINDOWID"; fi
    focus_terminal
    menu=$(menu_picture "New Game")
    xdotool key space
    wait_for '[ -s "$SAVE" ]' 30 || fail "New Game did not start a game"
    before=$(escape_and_save "before the turn ($terminal, $mode)")
    menu=$(menu_picture "Continue")
    # The pointer in the window's left half, where the capture may take it and 600 px of
    # movement to the right stays inside.
    read -r x y w h <<<"$(geometry)"
    start_x=$((x + w / 2 - 320)) start_y=$((y + h / 2))
    xdotool mousemove "$start_x" "$start_y"
    wait_for "pointer_at $start_x $start_y" 10 || fail "the pointer did not reach the window"
    leave_menu "$menu"
    if [ "$mode" = captured ]; then
        wait_for "! pointer_at $start_x $start_y" 20 || fail "Continue did not capture the pointer"
        move_captured
    else
        move_by_reports "$start_x" "$start_y"
    fi
    after=$(escape_and_save "after the turn ($terminal, $mode)")
    stop_terminal
    turn=$(awk -v a="$(cut -d' ' -f4 <<<"$before")" -v b="$(cut -d' ' -f4 <<<"$after")" 'BEGIN { pi = 3.14159265;
        d = b - a; while (d > pi) d -= 2 * pi; while (d < -pi) d += 2 * pi; printf "%.4f", d < 0 ? -d : d }')
}

start_x_display 1280x800
turns=()
runs=("xterm captured" "xterm reports" "xfce4-terminal captured" "xfce4-terminal reports")
# urxvt too where it is installed: its motion reports before the first press name no button.
command -v urxvt >/dev/null && runs+=("urxvt captured" "urxvt reports")
for run in "${runs[@]}"; do
    measure_turn $run
    turns+=("$run: $turn")
    # 600 px at 0.0025 rad a pixel; motion reports come a cell at a time (a cell is at most
    # 12 px here, 2 % of the way).
    awk -v t="$turn" 'BEGIN { exit !(t > 1.5 * 0.95 && t < 1.5 * 1.05) }' ||
        fail "600 px turned the view $turn rad in $run, not 1.5 rad within 5 %"
done
printf '%s\n' "${turns[@]}" | awk -F': ' '{ if (min == "" || $2 < min) min = $2; if ($2 > max) max = $2 }
    END { exit !(max <= min * 1.05) }' || fail "the turns differ by more than 5 %: ${turns[*]}"
echo "PASS (600 px turned: ${turns[*]})"
