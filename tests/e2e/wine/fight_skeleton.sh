#!/usr/bin/env bash
# A fight in the Windows build, in Wine's windowed console under Xvfb (legacy mode),
# driven with xdotool: a save file with a skeleton just in front of the player (written
# by PROBE under Wine's APPDATA) is continued, clicks swing the sword until the skeleton
# falls apart and its coin is picked up; the HUD shows a damage number beside the
# crosshair and the new coins (read from screenshots), and the save written on Esc holds the kill and
# the coins. Its own Xvfb display and Wine prefix; no process is left behind.
# Run by hand:
#   GAME=build/windows/glimmerholt.exe PROBE=build/native/glimmerholt-probe \
#   bash tests/e2e/wine/fight_skeleton.sh
set -euo pipefail

GAME=${GAME:?path of glimmerholt.exe}
PROBE=${PROBE:?command that runs glimmerholt-probe}
source "$(dirname "$0")/windowed_console.sh"
wine_run_begin fight Xvfb xdotool import convert tesseract wine winepath
export WINEPREFIX=$WORK/prefix

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$WORK/shot.png" ]; then
        cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-wine-fight-failure.png"
        echo "last screenshot: ${TMPDIR:-/tmp}/glimmerholt-wine-fight-failure.png" >&2
    fi
    exit 1
}

wait_for() {
    local condition=$1 limit=${2:-15}
    for _ in $(seq $((limit * 4))); do
        if eval "$condition"; then return 0; fi
        sleep 0.25
    done
    return 1
}

start_wine_display 10
appdata_unix=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$appdata_unix" ] || fail "no APPDATA folder in the Wine prefix ($appdata_unix)"
SAVE_ROOT=$appdata_unix
duel() { XDG_DATA_HOME=$SAVE_ROOT $PROBE duel "$1" | tr -d '\r'; }
duel save >/dev/null || fail "the probe could not write the duel save"
[ -s "$SAVE_ROOT/Glimmerholt/save.dat" ] || fail "no save file under Wine's APPDATA"

window=""
start_console_game --legacy --silent
sleep 3  # the first frames: world generation and the main menu

screenshot() { import -window root "$WORK/shot.png"; }
menu_has() { console_menu_text | grep -qF -- "$1"; }
# A fingerprint of the bright text of the coins on the HUD (the right end of its second
# row) in the last screenshot; the dimmer scene glyphs around it are left out.
coins_print() {
    convert "$WORK/shot.png" -crop "$(cell_box 1 68 1 12)" +repage -fx "(r>0.7 && g>0.7 && b<0.3) ? 0 : 1" \
        -depth 8 gray:- | md5sum | cut -d' ' -f1
}
# The hit number, two rows below the centre of the 80 x 25 console and five columns to the
# right: any pixels of its colours (red, or brown) there in the last screenshot.
hit_number_shown() {
    local share
    share=$(convert "$WORK/shot.png" -crop "$(cell_box 14 45 1 3)" +repage \
        -fx "((r>0.7 && g<0.35 && b<0.35) || (r>0.45 && r<0.75 && g>0.2 && g<0.5 && b<0.2)) ? 1 : 0" \
        -format '%[fx:mean]' info:)
    awk -v p="$share" 'BEGIN { exit !(p > 0.02) }'
}

key() { xdotool keydown "$1"; sleep 0.8; xdotool keyup "$1"; sleep 0.5; }
press_until() {
    local name=$1 condition=$2 message=$3
    for _ in 1 2 3; do
        key "$name"
        if wait_for "$condition" 20; then return 0; fi
    done
    fail "$message"
}

wait_for 'menu_has "> Continue"' 60 || fail "the saved game was not offered"
screenshot
coins_before=$(coins_print)
# The menu panel's pixels change when Continue closes it (quicker than reading it again:
# the skeleton strikes from the moment play resumes).
panel_print() { screenshot; convert "$WORK/shot.png" -crop "$(cell_box 9 12 6 56)" +repage -depth 8 gray:- | md5sum | cut -d' ' -f1; }
panel_with_menu=$(panel_print)
press_until space '[ "$(panel_print)" != "$panel_with_menu" ]' "Continue did not resume the game"

# Clicks on the crosshair's cell: the capture centres the cursor there, so it does not
# turn the view away from the skeleton.
geometry=$(xdotool getwindowgeometry --shell "$window")
xdotool mousemove $(( $(sed -n 's/^X=//p' <<<"$geometry") + 40 * 8 + 4 )) $(( $(sed -n 's/^Y=//p' <<<"$geometry") + 12 * 16 + 8 ))
# One click (the sword needs 0.34 s between swings), then a look at the HUD: true once the
# coins shown have changed. Every hit number seen is noted. Wine may lose a press now and
# then: the clicks go on until the coin has been picked up.
swing_and_look() {
    xdotool mousedown 1 sleep 0.1 mouseup 1
    # The number shows for a short while: a few looks, so a slow screenshot cannot miss it.
    for _ in 1 2 3; do
        screenshot
        if hit_number_shown; then touch "$WORK/hit-seen"; break; fi
    done
    [ "$(coins_print)" != "$coins_before" ]
}
wait_for swing_and_look 120 || fail "the skeleton was not killed and its coin not collected"
[ -e "$WORK/hit-seen" ] || fail "no damage number was shown beside the crosshair"

key Escape  # saves the game and opens the menu
wait_for 'duel info | grep -q "^kills 1 coins 2 "' 30 || fail "the save does not hold the kill and the coins: $(duel info 2>&1)"
duel info | grep -q "slot0 active 0 hp 0" || fail "the saved skeleton is not dead: $(duel info)"
echo "PASS ($(duel info))"
