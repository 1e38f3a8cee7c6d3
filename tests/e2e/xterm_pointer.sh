#!/usr/bin/env bash
# The captured pointer of the Linux build in xterm with its default resources (no window
# operations) under Xvfb with a window manager (openbox), in the duel save (a skeleton in
# front, the fullscreen setting off). A click in the window captures the pointer: hidden,
# kept in the window and put back to its centre after every reading. The button held for
# 3 s under the capture swings until the skeleton falls. Moving the pointer 3000 px to the
# right in steps of 50 turns the view 7.5 rad, more than a whole turn (read from the save
# that Esc writes, where the yaw is kept within +-pi). After Esc, and after Ctrl+C ends the
# game, the pointer is free, visible and back where the click put it.
# Run by hand: GAME=build/native/glimmerholt PROBE=build/native/glimmerholt-probe bash tests/e2e/xterm_pointer.sh
source "$(dirname "$0")/x_session.sh" xterm-pointer
PROBE=${PROBE:?path of the glimmerholt-probe binary}
x_require Xvfb openbox xterm xdotool xwininfo xprop import convert tesseract python3

x_fail_details() { echo "pointer: $(pointer 2>&1), cursor: $(cursor_size 2>&1)"; }

# The cursor shown now, as XFixes reports it: "WIDTHxHEIGHT PIXELS-SET".
cursor_size() {
    python3 - <<'PY'
import ctypes
x11 = ctypes.CDLL("libX11.so.6")
fixes = ctypes.CDLL("libXfixes.so.3")
x11.XOpenDisplay.restype = ctypes.c_void_p
class Image(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)), ("atom", ctypes.c_ulong),
                ("name", ctypes.c_char_p)]
fixes.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
image = fixes.XFixesGetCursorImage(display).contents
set_pixels = sum(1 for i in range(image.width * image.height) if image.pixels[i] & 0xff000000)
print(f"{image.width}x{image.height} {set_pixels}")
PY
}
cursor_visible() { [ "$(cursor_size | awk '{ print $2 }')" -gt 0 ]; }
# Free: the pointer goes where it is sent, outside the window too, and comes back.
expect_free_at() {
    wait_for "pointer_at $1 $2" 10 || fail "the pointer is not back at $1 $2 ($3)"
    wait_for cursor_visible 10 || fail "the pointer is hidden ($3)"
    xdotool mousemove 3 3
    wait_for 'pointer_at 3 3' 10 || fail "the pointer is not free ($3)"
    xdotool mousemove "$1" "$2"
    wait_for "pointer_at $1 $2" 10 || fail "the pointer does not come back ($3)"
}
saved_yaw() { saved_player | cut -d' ' -f4; }
# Continue from the menu and click until the pointer is captured (the game may still be
# starting, so both are tried again until the pointer is taken).
continue_and_capture() {
    xdotool mousemove "$click_x" "$click_y"
    wait_for "pointer_at $click_x $click_y" 10 || fail "the pointer did not reach the window"
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        xdotool key space
        xdotool click 1
        if wait_for '! pointer_at $click_x $click_y' 2; then return 0; fi
    done
    fail "a click did not capture the pointer ($1)"
}

start_x_display 1280x800
"$PROBE" duel save >/dev/null || fail "the probe could not write the duel save"
write_game_script
start_game_in xterm glimmerholt-pointer
wait_for_game
read -r wx wy ww wh <<<"$(geometry)"
click_x=$((wx + ww / 4)) click_y=$((wy + wh / 4))
focus_terminal

continue_and_capture "first"
cursor_visible && fail "the captured pointer is shown"
# The button held under the grab: 10 hit points at most 4 a blow, a swing every 0.34 s.
xdotool mousedown 1
sleep 3  # the hold itself
xdotool mouseup 1
escape_and_save "after the hold" >/dev/null
"$PROBE" duel info | grep -q '^kills 1 ' || fail "holding the button did not swing until the skeleton fell: $("$PROBE" duel info)"
expect_free_at "$click_x" "$click_y" "after the hold and Esc"
yaw0=$(saved_yaw)

continue_and_capture "second"
read -r cx cy <<<"$(pointer)"

# 60 steps of 50 px to the right, each read and taken back to the centre by the game.
for _ in $(seq 60); do
    xdotool mousemove $((cx + 50)) "$cy"
    wait_for "pointer_at $cx $cy" 10 || fail "the game did not take the pointer back to the centre"
done
yaw1=$(escape_and_save "after the turn" | cut -d' ' -f4)
# 3000 px at 0.0025 rad a pixel: 7.5 rad, which the save keeps as 7.5 - 2 pi past the start.
awk -v a="$yaw0" -v b="$yaw1" 'BEGIN { pi = 3.14159265; d = b - a - (7.5 - 2 * pi);
    while (d > pi) d -= 2 * pi; while (d < -pi) d += 2 * pi; exit !(d > -0.05 && d < 0.05) }' ||
    fail "3000 px turned the view from yaw $yaw0 to $yaw1, not by 7.5 rad"
expect_free_at "$click_x" "$click_y" "after Esc"

# Back to play (Continue) and captured again, then Ctrl+C.
continue_and_capture "third"
xdotool key ctrl+c
wait_for '[ -s "$WORK/rc" ]' 20 || fail "Ctrl+C did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
expect_free_at "$click_x" "$click_y" "after Ctrl+C"
echo "PASS (yaw $yaw0 -> $yaw1 after 3000 px)"
