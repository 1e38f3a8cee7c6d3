#!/usr/bin/env bash
# A held key walks for the whole hold in xfce4-terminal: it names its window in WINDOWID,
# and the game asks the X server which keys are down while the X focus is on that window
# or a window inside it (GTK may focus a 1 x 1 child of its own). Without that, on a
# display without key auto-repeat, the terminal's single byte would make only a short
# step. From the start of a new game, W walks to the end of the first hall, where a hall
# runs across; there A held for 2 s walks 3 m a second (the walking speed) for as long as
# the hold lasted, read from the saves that Esc writes before and after. Skipped where xfce4-terminal is not installed.
# Run by hand: GAME=build/native/glimmerholt PROBE=build/native/glimmerholt-probe bash tests/e2e/xfce_held_key.sh
source "$(dirname "$0")/x_session.sh" xfce-held-key
PROBE=${PROBE:?path of the glimmerholt-probe binary}
x_require Xvfb openbox xdotool xwininfo xprop import convert tesseract
x_skip_without xfce4-terminal

x_fail_details() { echo "X focus on $(xdotool getwindowfocus 2>&1), the game's WINDOWID ${windowid:-unknown}"; }
now() { date +%s.%N; }

start_x_display 1280x800
write_game_script --silent
start_game_in xfce4-terminal glimmerholt-held-key
wait_for_game
windowid=$(game_windowid)
[ -n "$windowid" ] || fail "xfce4-terminal gave the game no WINDOWID"
# A click in the window focuses it as a player would (the window manager then hands the X
# focus to the terminal, which may pass it to a child window).
read -r x y w h <<<"$(geometry)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
focus_terminal
focus=$(xdotool getwindowfocus)

menu=$(menu_picture "New Game")
xdotool key space
wait_for '[ -s "$SAVE" ]' 30 || fail "New Game did not start a game"
escape_and_save "after New Game" >/dev/null
menu=$(menu_picture "Continue")
leave_menu "$menu"
xdotool keydown w
wait_until_still
xdotool keyup w
before=$(escape_and_save "before the walk")
menu=$(menu_picture "Continue")
leave_menu "$menu"

t0=$(now)
xdotool keydown a
t1=$(now)
sleep 2  # the stimulus: A held for 2 s
t2=$(now)
xdotool keyup a
t3=$(now)
wait_until_still
after=$(escape_and_save "after the walk")

read -r x0 _ z0 _ <<<"$before"
read -r x1 _ z1 _ <<<"$after"
walked=$(awk -v a="$x0" -v b="$z0" -v c="$x1" -v d="$z1" 'BEGIN { printf "%.3f", sqrt((c - a) ^ 2 + (d - b) ^ 2) }')
# The hold lasted at least from the end of keydown to the start of keyup, at most from the
# start of keydown to the end of keyup; the walk may miss a frame at either end.
awk -v s="$walked" -v shortest="$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')" \
    -v longest="$(awk -v a="$t0" -v b="$t3" 'BEGIN { print b - a }')" \
    'BEGIN { exit !(s >= 3 * shortest * 0.9 && s <= 3 * longest + 0.3) }' ||
    fail "A held for 2 s walked $walked m (from $x0 $z0 to $x1 $z1); expected 3 m a second of the hold"
echo "PASS (A held for 2 s walked $walked m; WINDOWID $windowid, X focus on $focus)"
