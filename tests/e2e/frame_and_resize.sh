#!/usr/bin/env bash
# The frame fills the pane, follows every resize with a full redraw, idles without
# drawing below 20 x 6 cells (with a note saying so), and Ctrl+C ends the game cleanly.
source "$(dirname "$0")/lib.sh"

start_game 80 24
wait_for 'shows_start_view 80 24' || fail "no frame appeared"
expect_full_frame 80 24
[ "$(pane_flag alternate_on)" = 1 ] || fail "not on the alternate screen"
[ "$(pane_flag cursor_flag)" = 0 ] || fail "cursor visible during play"
capture -e | grep -q $'\e\[38;2;' || fail "no 24-bit colour in the frame"

expect_more_frames
# An unchanged frame costs only the closing reset.
grep -q $'\e\[0m\e\[0m' "$WORK/raw" || fail "unchanged frames are not four bytes"
# tmux takes frames faster drawn with wrapping on; each is closed with wrapping off again.
grep -qaF $'\e[?7h' "$WORK/raw" || fail "frames not drawn with wrapping on in tmux"
grep -qaE $'\e\\[0m(\e\\[\\?2026l)?\e\\[\\?7l' "$WORK/raw" || fail "wrapping not turned off at a frame's end"

for size in "100 30" "40 12" "20 6"; do
    set -- $size
    tm resize-window -x "$1" -y "$2"
    wait_for "shows_start_view $1 $2" || fail "no redraw at ${1}x${2}"
    expect_full_frame "$1" "$2"
done

# Larger than the largest frame: the top-left 512 x 160 cells are drawn, the rest stays
# empty.
tm resize-window -x 530 -y 170
largest_frame_drawn() {
    local lengths
    lengths=$(capture | awk '{ print length($0) }' | sort -n | uniq -c | awk '{ print $1 "x" $2 }' | tr '\n' ' ')
    [ "$lengths" = "10x0 160x512 " ]
}
wait_for largest_frame_drawn || fail "the largest frame was not drawn in the top-left corner"

# Too small: the window is blanked once with a centred note where one fits (no piece of
# the last frame stays), nothing new is drawn for longer than a tick, and the game keeps
# running.
too_small_screen() {  # WIDTH HEIGHT NOTE: blank lines with NOTE centred on the middle one
    local row
    for ((row = 0; row < $2; row++)); do
        if [ -n "$3" ] && [ "$row" -eq $(($2 / 2)) ]; then
            printf '%*s%s\n' $((($1 - ${#3}) / 2)) '' "$3"
        else
            printf '\n'
        fi
    done
}
for size in "19 40 Window_too_small" "80 5 Window_too_small" "12 3 Too_small" "6 8 "; do
    set -- $size
    note=${3:-}
    note=${note//_/ }
    tm resize-window -x "$1" -y "$2"
    expected=$(too_small_screen "$1" "$2" "$note")
    wait_for '[ "$(capture)" = "$expected" ]' || fail "no blank window with '$note' at ${1}x${2}"
    sleep 1.5
    [ "$(capture)" = "$expected" ] || fail "something was drawn at ${1}x${2}"
    game_running || fail "the game ended at ${1}x${2}"
done

tm resize-window -x 80 -y 24
wait_for 'shows_start_view 80 24' || fail "drawing did not resume at 80x24"
expect_full_frame 80 24

tm send-keys C-c
expect_clean_exit 0
shows_start_view 80 24 && fail "the frame is still shown after exit"
echo PASS
