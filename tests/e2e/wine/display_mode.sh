#!/usr/bin/env bash
# Display mode of the Windows build in Wine's windowed console, under Xvfb with a window
# manager (openbox) that carries out maximise requests and draws captions. The game runs
# from a batch file in the console, so the console window outlives it and can be looked
# at after the exit (xwininfo for size and place, the frame extents for the caption).
#  1. Fullscreen setting off: the window keeps its size, place and caption; the settings
#     screen's "Display" row reads "Windowed". This size and place are the console's own.
#  2. Fullscreen setting on (no save file): the window covers the screen without caption
#     at start-up; "Display" reads "Fullscreen"; choosing it gives the console's own size,
#     place and caption back and the row reads "Windowed"; choosing it again covers the
#     screen again; the exit through the menus gives the window back as in 1.
# Wine fails SetConsoleDisplayMode and passes Alt+Enter on to the game, so the cover comes
# from the borderless popup (the scripted unit tests cover the host's display mode and the
# shortcut keys).
# Run by hand: GAME=build/windows/glimmerholt.exe bash tests/e2e/wine/display_mode.sh
set -euo pipefail

GAME=${GAME:?path of glimmerholt.exe}
source "$(dirname "$0")/windowed_console.sh"
wine_run_begin display Xvfb openbox xdotool xwininfo xprop import convert tesseract wine winepath python3
export WINEPREFIX=$WORK/prefix

window=""
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$window" ]; then
        echo "--- window ---" >&2
        xwininfo -id "$window" 2>&1 | grep -E "Absolute|Width|Height" >&2 || true
        xprop -id "$window" _NET_FRAME_EXTENTS >&2 || true
        echo "--- menu panel (OCR) ---" >&2
        menu_text >&2 || true
    fi
    import -window root "$WORK/shot.png" 2>/dev/null &&
        cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-wine-display-failure.png" &&
        echo "screenshot: ${TMPDIR:-/tmp}/glimmerholt-wine-display-failure.png" >&2
    exit 1
}

start_managed_display 10
find_save_file

source "$(dirname "$0")/settings_file.sh"
write_settings() { write_settings_file "$SAVE" "$@"; }

# The game from a batch file that tells its exit code and then keeps the console open.
game_win=$(winepath -w "$GAME")
rc_win=$(winepath -w "$WORK")\\rc
printf '@echo off\r\n"%s" --legacy --silent\r\necho %%ERRORLEVEL%%> "%s"\r\npause >nul\r\n' "$game_win" "$rc_win" \
    >"$WORK/run.bat"
start_game() {
    rm -f "$WORK/rc"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wine wineconsole cmd /c "$(winepath -w "$WORK/run.bat")" >/dev/null 2>&1 &
    game_pid=$!
    window=""
    wait_for 'window=$(xdotool search --onlyvisible --class "conhost.exe" 2>/dev/null | head -1); [ -n "$window" ]' 60 ||
        fail "the console window did not appear"
}

geometry() {  # absolute x, y, width and height of the console's client area
    xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
caption_height() {  # the top frame extent the window manager gives it (0: no caption)
    xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | awk -F', ' '/=/ {print $3; found=1} END {if (!found) print 0}'
}
is_fullscreen() { [ "$(geometry)" = "0 0 1024 768" ] && [ "$(caption_height)" = 0 ]; }
# The console's own place and width with a caption; its height may have lost a horizontal
# scroll bar's worth (Wine's console keeps the screen buffer as wide as it was while the
# window covered the screen, and shows a scroll bar for it).
is_window() {
    local x y w h ox oy ow oh
    read -r x y w h <<<"$(geometry)"
    read -r ox oy ow oh <<<"$own_geometry"
    [ "$x $y $w" = "$ox $oy $ow" ] && [ "$h" -le "$oh" ] && [ "$h" -ge $((oh - 16)) ] && [ "$(caption_height)" -gt 0 ]
}
# The same look twice, a second apart.
settled_geometry() {
    local previous current
    previous=$(geometry)
    for _ in $(seq 30); do
        sleep 1
        current=$(geometry)
        [ "$current" = "$previous" ] && { echo "$current"; return 0; }
        previous=$current
    done
    fail "the console window never settled"
}

# The menu panel (six rows of at most 56 cells, centred, 8 x 16 pixels a cell) by OCR.
menu_text() {
    local x y w h columns rows panel left top
    read -r x y w h <<<"$(geometry)"
    columns=$((w / 8)); rows=$((h / 16))
    panel=$((columns - 4 < 56 ? columns - 4 : 56))
    left=$(((columns - panel) / 2)); top=$(((rows - 6) / 2))
    import -window root "$WORK/shot.png"
    convert "$WORK/shot.png" -crop "$((panel * 8))x96+$((x + left * 8))+$((y + top * 16))" +repage \
        -fx "(r>0.6 && g>0.6 && b<0.5) ? 0 : 1" -filter point -resize 300% -bordercolor white -border 20 \
        "$WORK/menu.png"
    tesseract "$WORK/menu.png" - --psm 6 2>/dev/null
}
# OCR reads the cursor ">" now and then as ">»": the text is compared without "»".
menu_has() { menu_text | tr -d '\302\273' | grep -qF -- "$1"; }

key() { xdotool keydown "$1"; sleep 0.8; xdotool keyup "$1"; sleep 0.5; }
press_until() {
    local name=$1 condition=$2 message=$3
    for _ in 1 2 3; do
        key "$name"
        if wait_for "$condition" 10; then return 0; fi
    done
    fail "$message"
}
# From the start menu (New Game selected) to the settings screen's Display row.
open_display_row() {
    wait_for 'menu_has "> New Game"' 60 || fail "the main menu did not appear"
    press_until s 'menu_has "> Settings"' "the cursor did not reach Settings"
    press_until space 'menu_has "Music"' "the settings screen did not open"
    press_until s 'menu_has "> Sound"' "the cursor did not reach Sound"
    press_until s 'menu_has "> Display"' "the cursor did not reach Display"
}
# Through the menus: Ctrl+C would end the batch file and its console with the game.
end_game() {
    press_until Escape 'menu_has "> New Game"' "Esc did not leave the settings screen"
    press_until s 'menu_has "> Settings"' "the cursor did not reach Settings"
    press_until s 'menu_has "> Exit"' "the cursor did not reach Exit"
    press_until space 'menu_has "Exit game?"' "Exit did not ask"
    press_until w 'menu_has "> Yes"' "the cursor did not reach Yes"
    press_until space '[ -s "$WORK/rc" ]' "Yes did not end the game"
    [ "$(tr -d ' \r\n' <"$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
}

# 1. Windowed: the console's own size, place and caption.
write_settings 10 10 3 0
start_game
own_geometry=$(settled_geometry)
[ "$(caption_height)" -gt 0 ] || fail "the windowed console has no caption"
[ "$own_geometry" != "0 0 1024 768" ] || fail "the windowed console covers the screen"
xdotool windowfocus "$window"
open_display_row
menu_has "> Display Windowed" || fail "the Display row does not read Windowed"
end_game
is_window || fail "the windowed console changed ($(geometry), expected $own_geometry)"

# 2. Fullscreen at start-up, off and on again from the settings screen, given back at exit.
rm -f "$SAVE"
start_game
wait_for is_fullscreen 60 || fail "the console did not cover the screen at start-up"
xdotool windowfocus "$window"
open_display_row
menu_has "> Display Fullscreen" || fail "the Display row does not read Fullscreen"
key space
wait_for is_window 20 || fail "Display did not give the window back ($(geometry), expected $own_geometry)"
wait_for 'menu_has "> Display Windowed"' 10 || fail "the Display row does not read Windowed after the switch"
key space
wait_for is_fullscreen 20 || fail "Display did not cover the screen again"
wait_for 'menu_has "> Display Fullscreen"' 10 || fail "the Display row does not read Fullscreen again"
# An Alt+Enter that Wine's console passed on as Enter would have chosen the row again.
is_fullscreen || fail "the console did not stay over the screen ($(geometry))"
end_game
wait_for is_window 20 || fail "the exit did not give the window back ($(geometry), expected $own_geometry)"
echo "PASS (console window $own_geometry, fullscreen 0 0 1024 768)"
