#!/usr/bin/env bash
# Wine's windowed console accepts the escape output mode but prints the sequences as text.
# Started there without "--legacy", the Windows build must notice, draw in legacy mode on
# a screen buffer of its own, and leave nothing of the check visible: the main menu and,
# after New Game, the HUD are read by OCR ("HP: 100/100"), and no escape text such as
# "[38;2" is in the top rows during play. A display and a Wine prefix of its own.
# Run by hand: GAME=build/windows/glimmerholt.exe bash tests/e2e/wine/escape_check.sh
set -euo pipefail

GAME=${GAME:?path of glimmerholt.exe}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/windowed_console.sh"
wine_run_begin escape Xvfb xdotool import convert tesseract wine winepath python3
export WINEPREFIX=$WORK/prefix

window=""
fail() {
    echo "FAIL: $*" >&2
    if [ -f "$WORK/shot.png" ]; then
        cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-wine-escape-failure.png"
        echo "last screenshot: ${TMPDIR:-/tmp}/glimmerholt-wine-escape-failure.png" >&2
    fi
    [ -f "$WORK/window.txt" ] && { echo "--- the window read ---" >&2; cat "$WORK/window.txt" >&2; }
    exit 1
}

start_wine_display 10
find_save_file
source "$HERE/settings_file.sh"
write_settings_file "$SAVE" 10 10 3 0  # the console at its own size, 80 x 25

menu_has() { console_menu_text | tr -d '\302\273' | grep -qF -- "$1"; }
tap() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
# The text of the window's top three rows by OCR, where printed escape text would begin
# (every frame starts in the top-left corner), light text on dark and dark on light alike.
window_text() {
    import -window root "$WORK/shot.png"
    convert "$WORK/shot.png" -crop "$(cell_box 0 0 3 80)" +repage -colorspace gray -negate -resize 200% \
        "$WORK/window.png"
    tesseract "$WORK/window.png" - --psm 6 2>/dev/null >"$WORK/window.txt"
    cat "$WORK/window.txt"
}
# The HUD's health line (row 1, columns 2 to 13), its yellow text made black on white. The
# console font draws zero with a dot inside, which OCR takes for a 6: a health of 100 has
# no 6, so every 6 read is taken for the 0 it is.
hud_health() {
    import -window root "$WORK/shot.png"
    convert "$WORK/shot.png" -crop "$(cell_box 1 2 1 12)" +repage -fx "(r>0.6 && g>0.6 && b<0.5) ? 0 : 1" \
        -filter point -resize 300% -bordercolor white -border 20 "$WORK/hud.png"
    tesseract "$WORK/hud.png" - --psm 7 2>/dev/null | tr 6 0
}
no_escape_text() { ! window_text | grep -qE '\[(38|48);2|\[\?1049|\[2J|\[0m'; }

start_console_game --silent
wait_for 'menu_has "> New Game"' 60 || fail "the main menu did not appear"
tap space
wait_for 'hud_health | grep -qF "HP: 100/100"' 60 || fail "the HUD does not read HP: 100/100 ($(hud_health))"
no_escape_text || fail "escape text in the window during play"
echo PASS
