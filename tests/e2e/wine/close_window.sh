#!/usr/bin/env bash
# Closing the console keeps the run: the Windows build in Wine's windowed console under
# Xvfb with a window manager (openbox). A game is started and saved, then walked for 2 s,
# and the console is closed as Windows closes it: the close event
# delivered to the game's handler, the process ended once the handler has returned
# (CLOSE_EVENT, glimmerholt_close_event.exe). A second run continues that game, walks
# back with S, the mouse captured, and gets the log-off event. Each time the save holds the new position, the game
# ends within the handler's wait, and the cursor is free.
# Wine's own windowed console cannot show this through its window: closing it (the window
# manager's close button or Alt+F4) ends the programs in it at once, without any control
# event, so nothing of theirs runs after the close.
# Run by hand: GAME=build/windows/glimmerholt.exe CLOSE_EVENT=build/windows/glimmerholt_close_event.exe \
#   bash tests/e2e/wine/close_window.sh
set -euo pipefail

GAME=${GAME:?path of glimmerholt.exe}
CLOSE_EVENT=${CLOSE_EVENT:?path of glimmerholt_close_event.exe}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/windowed_console.sh"
wine_run_begin close Xvfb openbox xdotool xprop import convert tesseract wine winepath python3
export WINEPREFIX=$WORK/prefix

window=""
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$window" ] && xdotool getwindowname "$window" >/dev/null 2>&1; then
        echo "--- menu panel (OCR) ---" >&2
        console_menu_text >&2 || true
    fi
    import -window root "$WORK/shot.png" 2>/dev/null &&
        cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-wine-close-failure.png" &&
        echo "screenshot: ${TMPDIR:-/tmp}/glimmerholt-wine-close-failure.png" >&2
    [ -f "$SAVE" ] && echo "save: $(stat -c '%s bytes, %y' "$SAVE")" >&2
    ps -eo pid,stat,etime,args | grep -iE "glimmerholt.exe|conhost|wineconsole" | grep "$WINEPREFIX\|conhost\|wineconsole" | grep -v grep >&2 || true
    exit 1
}

start_managed_display 10
find_save_file
source "$HERE/settings_file.sh"
write_settings_file "$SAVE" 10 10 3 0  # the console at its own size

menu_has() { console_menu_text | tr -d '\302\273' | grep -qF -- "$1"; }
tap() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
game_saved() { [ "$(stat -c %s "$SAVE" 2>/dev/null)" = 581352 ]; }
saved_since_mark() { [ "$SAVE" -nt "$WORK/mark" ] && game_saved; }
# The player's z in the saved game (the Player record follows magic, checksum and settings).
saved_z() { python3 -c 'import struct, sys; print("%.3f" % struct.unpack_from("<f", open(sys.argv[1], "rb").read(), 20)[0])' "$SAVE"; }
moved() { python3 -c 'import sys; sys.exit(0 if abs(float(sys.argv[2]) - float(sys.argv[1])) > 1.0 else 1)' "$1" "$2"; }
mark() { touch "$WORK/mark"; sleep 0.1; }  # the save's time must differ from the mark's
# Esc in play saves and opens the menu; the save says where the player stands.
z_after_escape() {
    mark
    tap Escape
    wait_for saved_since_mark 30 || fail "Esc in play did not save the game"
    saved_z
}
client_point() {  # a point inside the console's client area
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$window")
    echo "$(($(sed -n 's/^X=//p' <<<"$geometry") + 200)) $(($(sed -n 's/^Y=//p' <<<"$geometry") + 150))"
}

# walk_and_close EVENT KEY [capture]: from the menu over a running game, back to play (the
# mouse captured by a click when asked), KEY held for 2 s, then the console closed by
# EVENT; the save must hold the walk.
walk_and_close() {
    local before after started elapsed point
    before=$(z_after_escape)
    tap Escape  # back to play
    if [ "${3:-}" = capture ]; then
        point=$(client_point)
        xdotool mousemove ${point% *} ${point#* } click 1
    fi
    xdotool keydown "$2"
    sleep 2
    xdotool keyup "$2"
    mark
    started=$(date +%s%N)  # reported, not judged: the machine may be busy
    wine "$CLOSE_EVENT" glimmerholt.exe "$1" >"$WORK/close.txt" 2>&1 || fail "$1: $(cat "$WORK/close.txt")"
    grep -q "the process is gone" "$WORK/close.txt" || fail "the game did not end after the $1 event: $(cat "$WORK/close.txt")"
    grep -q "did not return in time" "$WORK/close.txt" && fail "the handler held the $1 event past the system's limit"
    elapsed=$((($(date +%s%N) - started) / 1000000))
    saved_since_mark || fail "the $1 event did not save the game (z $(saved_z), $before before the walk; ${elapsed} ms after the close)"
    after=$(saved_z)
    moved "$before" "$after" || fail "the save does not hold the walk (z $before before, $after after)"
    # The cursor is free: it goes where it is sent, outside the old window.
    xdotool mousemove 3 5
    [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" = "3 5 " ] ||
        fail "the cursor is held ($(xdotool getmouselocation))"
    echo "ok: $1: z $before -> $after; $(head -1 "$WORK/close.txt" | tr -d '\r'), gone ${elapsed} ms after the event"
}

# 1. A new game, walked, the console closed.
start_console_game --legacy --silent
wait_for 'menu_has "> New Game"' 60 || fail "the main menu did not appear"
tap space
wait_for game_saved 30 || fail "Space on New Game did not start and save a game"
walk_and_close close w

# 2. The same game continued, walked back, the user logged off.
start_console_game --legacy --silent
wait_for 'menu_has "> Continue"' 60 || fail "the main menu did not offer Continue"
tap space
walk_and_close logoff s capture  # back the way it came: no wall there
echo PASS
