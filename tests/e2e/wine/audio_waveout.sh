#!/usr/bin/env bash
# The Windows build's sound through waveOut for real: Wine's audio driver plays to ALSA,
# whose default device the test points at a paced file sink (tests/e2e/audio_sink.sh).
# The game runs in Wine's windowed console under Xvfb, driven with xdotool, its menus
# read by OCR (as in save_and_menus.sh). In the menu the stream must be the probe's
# music exactly, walking must add footsteps, both volumes at 0 must give silence, and
# "Yes" on "Exit game?" must end the process with the audio thread running (the time
# is printed, not asserted).
# Run by hand:
#   GAME=build/windows/glimmerholt.exe PROBE=build/native/glimmerholt-probe \
#   bash tests/e2e/wine/audio_waveout.sh
set -euo pipefail

GAME=${GAME:?path of glimmerholt.exe}
PROBE=${PROBE:?command that runs glimmerholt-probe}
source "$(dirname "$0")/windowed_console.sh"
wine_run_begin audio Xvfb xdotool import convert tesseract wine winepath python3
export WINEPREFIX=$WORK/prefix

fail() {
    echo "FAIL: $*" >&2
    [ -f "$WORK/shot.png" ] && cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-wine-audio-failure.png" &&
        echo "last screenshot: ${TMPDIR:-/tmp}/glimmerholt-wine-audio-failure.png" >&2
    echo "menu as read: $(console_menu_text 2>/dev/null | tr '\n' '|')" >&2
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

source "$(dirname "$0")/../audio_sink.sh"
extra_pids=$SINK_PID

start_wine_display 10
# The console at its own size, not fullscreen: a save file with only the settings.
appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$appdata" ] || fail "no APPDATA folder in the Wine prefix ($appdata)"
source "$(dirname "$0")/settings_file.sh"
write_settings_file "$appdata/Glimmerholt/save.dat" 10 10 3 0

window=""
start_console_game --legacy

menu_has() { console_menu_text | grep -qF -- "$1"; }
key() { xdotool keydown "$1"; sleep 0.8; xdotool keyup "$1"; sleep 0.5; }
press_until() {
    local name=$1 condition=$2 message=$3
    for _ in 1 2 3; do
        key "$name"
        if wait_for "$condition" 5; then return 0; fi
    done
    fail "$message"
}
step_to() { press_until "$1" "menu_has '> $2'" "the cursor did not reach $2"; }

wait_for 'menu_has "> New Game"' 60 || fail "the main menu with New Game selected did not appear"
wait_played 0 4 60
menu_end=$(captured)
press_until space '! menu_has "New Game"' "Space did not start a game"
wait_played "$(captured)" 1 30

walk_start=$(captured)
for name in w s w; do
    xdotool keydown "$name"; sleep 1.5; xdotool keyup "$name"
done
wait_played "$(captured)" 2 30

press_until Escape 'menu_has "> Continue"' "Esc did not open the menu"
step_to s "New Game"; step_to s Settings
press_until space 'menu_has "> Music"' "the settings screen did not open on Music"
settings_start=$(captured)
# More presses than steps: a press that falls between two polls is made up for, and A at
# volume 0 keeps 0.
for _ in $(seq 13); do key a; done
step_to s Sound
for _ in $(seq 13); do key a; done
silence_start=$(captured)
wait_played "$silence_start" 3 30

step_to s Display; step_to s Back
press_until space 'menu_has "> Settings"' "Back did not return to the main menu"
step_to s Exit
press_until space 'menu_has "> No"' "Exit did not ask"
step_to w Yes
quit_from=$(date +%s%N)
xdotool keydown space
wait_for '[ -s "$WORK/rc" ]' 30 || fail "Yes did not end the game"
quit_ms=$(( ($(date +%s%N) - quit_from) / 1000000 ))
xdotool keyup space
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
echo "quit: wineconsole ended ${quit_ms} ms after Space went down (load $(cut -d' ' -f1 /proc/loadavg))"

check_capture "$menu_end" "$walk_start" "$settings_start" "$silence_start"
echo "PASS"
