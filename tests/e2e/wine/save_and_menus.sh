#!/usr/bin/env bash
# The Windows build in Wine's windowed console under Xvfb, in legacy mode, driven with
# xdotool and read from screenshots (menu texts by OCR, the HUD line by comparing its
# pixels) and from the save file under Wine's APPDATA: the main menu at start, a new
# game, W moves the player, Esc saves and offers "Continue", "Exit" asks first and "Yes"
# ends with exit code 0 and a full save, a restart resumes at the same place, and the
# settings screen moves the music bar. The save is read with PROBE; given the Linux
# build's probe, this also shows that a save written by one build loads in the other.
# Two taps 0.15 s apart move the cursor two rows. Each run has its own Xvfb display and
# leaves no process behind; the Wine prefix is its own too (WINEPREFIX, made on the first
# run, or a fresh one in the run's folder). Every step waits for what the screen or the
# save file must show, with limits for a machine many times slower than usual.
# Run by hand:
#   GAME=build/windows/glimmerholt.exe PROBE=build/native/glimmerholt-probe \
#   bash tests/e2e/wine/save_and_menus.sh
# Environment: GAME (glimmerholt.exe), PROBE (a command running glimmerholt-probe: the
# Linux one, or "wine glimmerholt-probe.exe", which reads the same APPDATA).
set -euo pipefail

GAME=${GAME:?path of glimmerholt.exe}
PROBE=${PROBE:?command that runs glimmerholt-probe}
source "$(dirname "$0")/windowed_console.sh"
wine_run_begin e2e Xvfb xdotool import convert tesseract wine winepath
# Tesseract's OpenMP threads spin while they wait: on a busy machine one page took up to
# 9 s with them, a fraction of a second without.
export OMP_THREAD_LIMIT=1
export WINEPREFIX=${WINEPREFIX:-$WORK/prefix}

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${window:-}" ] && [ -n "${DISPLAY:-}" ]; then
        echo "--- menu panel as read ---" >&2
        menu_text >&2 2>/dev/null || true
    fi
    [ -f "$WORK/shot.png" ] && cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-wine-e2e-failure.png" &&
        echo "last screenshot: ${TMPDIR:-/tmp}/glimmerholt-wine-e2e-failure.png" >&2
    exit 1
}

# Checks CONDITION every quarter second until it holds or LIMIT seconds (default 60) have
# passed; a check may itself take seconds (a screenshot and OCR on a busy machine).
wait_for() {
    local condition=$1 deadline=$((SECONDS + ${2:-60}))
    while true; do
        if eval "$condition"; then return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.25
    done
}

# A display of our own: Xvfb picks a free number and tells it. No auto-repeat: a held key
# would otherwise arrive as a second press and move a menu cursor twice.
start_wine_display 60
appdata_unix=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$appdata_unix" ] || fail "no APPDATA folder in the Wine prefix ($appdata_unix)"
SAVE_ROOT=$appdata_unix
SAVE=$SAVE_ROOT/Glimmerholt/save.dat
rm -rf "$SAVE_ROOT/Glimmerholt"
# The console at its own size (the crops below are cells of an 80 x 25 window): settings
# only, fullscreen off.
source "$(dirname "$0")/settings_file.sh"
write_settings_file "$SAVE" 10 10 3 0

window=""
start_game() { start_console_game --legacy; }

screenshot() { import -window root "$WORK/shot.png"; }

menu_text() { console_menu_text; }
menu_has() { menu_text | grep -qF -- "$1"; }

# A fingerprint of the bright text on the HUD's second row (health, distance, coins).
hud_line() {
    screenshot
    convert "$WORK/shot.png" -crop "$(cell_box 1 0 1 80)" +repage -fx "(r>0.7 && g>0.7 && b<0.3) ? 0 : 1" \
        -depth 8 gray:- | md5sum | cut -d' ' -f1
}
music_bar() {
    screenshot
    convert "$WORK/shot.png" -crop "$(cell_box 10 14 1 30)" +repage -depth 8 gray:- | md5sum | cut -d' ' -f1
}

# A tap: the console's key record counts it, however late the game polls the key state.
key() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
# One tap of KEY, then waits for CONDITION. A second tap after a slow check could act
# twice, so there is none: the limit is long instead.
press_until() {
    local name=$1 condition=$2 message=$3
    key "$name"
    wait_for "$condition" 90 || fail "$message"
}
# One key, then the menu row it must select.
step_to() { press_until "$1" "menu_has '> $2'" "the cursor did not reach $2"; }
save_info() { XDG_DATA_HOME=$SAVE_ROOT $PROBE save info | tr -d '\r'; }
distance_left() { save_info | sed -n 's/^distance_left //p'; }

start_game
wait_for 'menu_has "> New Game"' 120 || fail "the main menu with New Game selected did not appear"
menu_has "Continue" && fail "Continue offered without a saved game"
[ "$(stat -c %s "$SAVE")" = 12 ] || fail "a saved game exists before any game"

press_until space '! menu_has "New Game"' "Space did not start a game"
press_until Escape 'menu_has "> Continue"' "Esc did not open the menu with Continue"
wait_for '[ "$(stat -c %s "$SAVE" 2>/dev/null)" = 581352 ]' || fail "Esc did not save the game"
before_walk=$(distance_left)

press_until space '! menu_has "Continue"' "Continue did not resume the game"
hud_before=$(hud_line)
xdotool keydown w; sleep 1.5; xdotool keyup w  # the stimulus: W held for a second and a half
wait_for '[ "$(hud_line)" != "$hud_before" ]' 60 || fail "holding W did not change the distance on the HUD"
rm -f "$SAVE"
press_until Escape 'menu_has "> Continue"' "Esc did not open the menu again"
wait_for '[ "$(stat -c %s "$SAVE" 2>/dev/null)" = 581352 ]' 60 || fail "Esc did not save the game"
walked=$(distance_left)
[ "$walked" -lt "$before_walk" ] || fail "holding W did not shrink the distance ($before_walk -> $walked)"
press_until space '! menu_has "Continue"' "Continue did not resume the game"
hud_left=$(hud_line)
press_until Escape 'menu_has "> Continue"' "Esc did not open the menu with Continue"
# Two taps 0.15 s apart: two rows.
xdotool key --delay 150 s s
wait_for 'menu_has "> Settings"' 90 || fail "two quick taps of S did not move the cursor from Continue to Settings"
step_to s Exit
press_until space 'menu_has "Exit game?" && menu_has "> No"' "Exit did not ask with No selected"
step_to w Yes
press_until space '[ -s "$WORK/rc" ]' "Yes did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
[ "$(stat -c %s "$SAVE")" = 581352 ] || fail "the save after exit is not a full game"
[ "$(head -c 4 "$SAVE")" = MQZ4 ] || fail "the save after exit is not version MQZ4"
[ "$(distance_left)" = "$walked" ] || fail "the save after exit is not where the game was left"

start_game
wait_for 'menu_has "> Continue"' 120 || fail "a restart does not offer Continue"
press_until space '! menu_has "Continue"' "Continue did not resume the game"
wait_for '[ "$(hud_line)" = "$hud_left" ]' 60 || fail "the HUD after resuming differs from when the game was left"

press_until Escape 'menu_has "> Continue"' "Esc did not open the menu"
step_to s "New Game"; step_to s Settings
press_until space 'menu_has "Music"' "the settings screen did not open"
bar_before=$(music_bar)
press_until a '[ "$(music_bar)" != "$bar_before" ]' "A did not change the music bar"
step_to s Sound; step_to s Display; step_to s Back
press_until space 'menu_has "> Settings"' "Back did not return to the main menu"
[ "$(save_info | sed -n 's/^settings //p')" = "9 10 3 0" ] || fail "leaving the settings did not save music volume 9"

step_to s Exit
press_until space 'menu_has "> No"' "Exit did not ask again"
step_to w Yes
press_until space '[ -s "$WORK/rc" ]' "the second game did not end"
echo "PASS (walked from $before_walk m to $walked m left)"
