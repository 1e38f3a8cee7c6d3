#!/usr/bin/env bash
# The Windows build in Wine's windowed console under Xvfb, driven with xdotool: arrows and
# Enter in the menus. From the start menu: Down to "Settings", Enter, Left, Left, Right
# (music 9), Up to "Back", Enter (the settings are saved: the file shows music 9); then Up
# to "New Game", Up to "Exit", Enter, Down to "Yes", Enter: the game ends with exit code 0.
# Each step is checked by what it leaves behind (the save file, the exit code); on failure
# the menu panel is read back by OCR. Own display and own Wine prefix on each run.
# Environment: GAME (glimmerholt.exe).
set -euo pipefail

GAME=${GAME:?path of glimmerholt.exe}
source "$(dirname "$0")/windowed_console.sh"
wine_run_begin arrows Xvfb xdotool import convert tesseract wine winepath
export WINEPREFIX=$WORK/prefix

wait_for() {
    local condition=$1 limit=${2:-15}
    for _ in $(seq $((limit * 4))); do
        if eval "$condition"; then return 0; fi
        sleep 0.25
    done
    return 1
}

menu_text() { [ -n "${window:-}" ] && console_menu_text; }

fail() {
    echo "FAIL: $*" >&2
    echo "--- menu panel (OCR) ---" >&2
    menu_text >&2 || true
    exit 1
}

start_wine_display 10
appdata_unix=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$appdata_unix" ] || fail "no APPDATA folder in the Wine prefix ($appdata_unix)"
SAVE=$appdata_unix/Glimmerholt/save.dat
rm -rf "$appdata_unix/Glimmerholt"
# The console at its own size, not fullscreen: a save file with only the settings.
source "$(dirname "$0")/settings_file.sh"
write_settings_file "$SAVE" 10 10 3 0

window=""
start_console_game --legacy
wait_for 'menu_text | grep -qF "> New Game"' 60 || fail "the start menu with New Game selected did not appear"

# Held for many frames: the game polls the key state once per update step.
key() { xdotool keydown "$1"; sleep 0.8; xdotool keyup "$1"; sleep 0.5; }
music_saved() { [ "$(od -An -tu1 -j8 -N1 "$SAVE" 2>/dev/null | tr -d ' ')" = "$1" ]; }

for name in Down Return Left Left Right Up Return; do key "$name"; done
wait_for 'music_saved 9' 30 || fail "Down, Enter, Left, Left, Right, Up, Enter did not save music volume 9"
[ "$(stat -c %s "$SAVE")" = 12 ] || fail "the settings save is not 12 bytes"

for name in Up Up Return Down Return; do key "$name"; done
wait_for '[ -s "$WORK/rc" ]' 30 || fail "Up, Up, Enter, Down, Enter did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc"), expected 0"
echo "PASS"
