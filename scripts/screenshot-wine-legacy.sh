#!/usr/bin/env bash
# A screenshot of the Windows build in Wine's windowed console (legacy presenter, the
# console's 80 x 25 cells in its 16 colours): a fight from the probe's duel save, taken at
# the moment the hit number shows beside the crosshair. Only the console window is kept.
#   scripts/screenshot-wine-legacy.sh build/windows/glimmerholt.exe build/native/glimmerholt-probe OUT.png
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 GAME.exe PROBE OUT.png" >&2; exit 2; }
GAME=$(realpath "$1")
PROBE=$(realpath "$2")
out=$3
HERE=$(cd "$(dirname "$0")/../tests/e2e/wine" && pwd)
source "$HERE/windowed_console.sh"
wine_run_begin shot Xvfb xdotool import convert tesseract wine winepath
export WINEPREFIX=$WORK/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

start_wine_display 10
find_save_file
XDG_DATA_HOME=$appdata "$PROBE" duel save >/dev/null || fail "the probe could not write the duel save"
start_console_game --legacy --silent
wait_for 'console_menu_text | grep -qF "> Continue"' 60 || fail "the saved game was not offered"
panel() { import -window root "$WORK/shot.png"; convert "$WORK/shot.png" -crop "$(cell_box 9 12 6 56)" +repage -depth 8 gray:- | md5sum; }
with_menu=$(panel)
xdotool key --window "$window" space
wait_for '[ "$(panel)" != "$with_menu" ]' 30 || fail "Continue did not resume the game"
geometry=$(xdotool getwindowgeometry --shell "$window")
xdotool mousemove $(( $(sed -n 's/^X=//p' <<<"$geometry") + 40 * 8 + 4 )) $(( $(sed -n 's/^Y=//p' <<<"$geometry") + 12 * 16 + 8 ))
# The hit number (two rows below the crosshair, five columns right) in red or brown.
hit_number_shown() {
    import -window root "$WORK/shot.png"
    local share
    share=$(convert "$WORK/shot.png" -crop "$(cell_box 14 45 1 3)" +repage \
        -fx "((r>0.7 && g<0.35 && b<0.35) || (r>0.45 && r<0.75 && g>0.2 && g<0.5 && b<0.2)) ? 1 : 0" \
        -format '%[fx:mean]' info:)
    awk -v p="$share" 'BEGIN { exit !(p > 0.02) }'
}
swing_and_look() {
    xdotool mousedown 1 sleep 0.1 mouseup 1
    for _ in 1 2 3; do hit_number_shown && return 0; done
    return 1
}
wait_for swing_and_look 60 || fail "no hit number was seen"
convert "$WORK/shot.png" -crop "$(cell_box 0 0 25 80)" +repage "$out"
echo "$out"
