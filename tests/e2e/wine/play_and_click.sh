#!/usr/bin/env bash
# The Windows build in Wine's windowed console under a private Xvfb, in legacy mode
# (that console prints escape sequences raw). Driven with xdotool, read from screenshots:
# W held walks, a click captures the mouse and pointer motion turns the view, keys do
# nothing while another window has the focus.
# Then the click hook, through glimmerholt_click_check.exe (the same hook and capture in
# a console program that reports its counts): a click in the captured window is
# swallowed and counted once; with Alt held it reaches the console instead.
# Usage: GAME=path/to/glimmerholt.exe CLICK_CHECK=path/to/glimmerholt_click_check.exe play_and_click.sh
set -euo pipefail
GAME=${GAME:?path of glimmerholt.exe}
CLICK_CHECK=${CLICK_CHECK:?path of glimmerholt_click_check.exe}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-wine.XXXXXX")
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$WORK/prefix}
export APPDATA_DIR=$WORK/appdata

cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "${XTERM_PID:-}" ] && kill "$XTERM_PID" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    local last
    last=$(ls -t "$WORK"/*.png 2>/dev/null | head -1 || true)
    if [ -n "$last" ]; then
        cp "$last" "${TMPDIR:-/tmp}/glimmerholt-wine-play-failure.png"
        echo "the window showed: ${TMPDIR:-/tmp}/glimmerholt-wine-play-failure.png ($(basename "$last"))" >&2
    fi
    exit 1
}

# A display of our own: Xvfb picks a free number and tells it on a pipe. Each part of
# the test gets a fresh one (Wine leaves pointer state behind in a display whose
# programs were killed).
start_display() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -f "$WORK/display"
    exec 9>"$WORK/display"
    Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    exec 9>&-
    for _ in $(seq 1200); do [ -s "$WORK/display" ] && break; sleep 0.05; done
    [ -s "$WORK/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$WORK/display")"
}
start_display

[ -d "$WINEPREFIX/drive_c" ] || { wineboot --init >/dev/null 2>&1; wineserver -w; }

# The console window: the one visible window besides the root.
find_console_window() {
    window=""
    for _ in $(seq 1200); do
        window=$(xdotool search --onlyvisible --name "" 2>/dev/null | while read -r w; do
            if [ "$(xdotool getwindowgeometry "$w" | awk '/Geometry/ { print $2 }')" != 1024x768 ]; then echo "$w"; fi
        done | head -1 || true)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    fail "no console window"
}

# The console at its own size, not fullscreen: a save file with only the settings.
source "$(dirname "$0")/settings_file.sh"
appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
write_settings_file "$appdata/Glimmerholt/save.dat" 10 10 3 0
wineconsole "$GAME" --legacy --silent >/dev/null 2>&1 &
find_console_window

shot() { import -window "$window" "$WORK/$1.png" 2>/dev/null; }
differ() { [ "$(compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true)" != 0 ]; }
# Screenshots until two 0.5 s apart agree.
settle() {
    shot "$1"
    for _ in $(seq 40); do
        sleep 0.5
        shot settle_probe
        differ "$1" settle_probe || return 0
        cp "$WORK/settle_probe.png" "$WORK/$1.png"
    done
    fail "the window never settled"
}

# Waits (up to LIMIT tries a tenth of a second apart) until COMMAND succeeds.
wait_until() {
    local limit=$1
    shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# The main menu over the world is drawn in many console colours; an empty window has one.
frame_drawn() { shot first_frame && [ "$(convert "$WORK/first_frame.png" -format %k info: 2>/dev/null || echo 0)" -ge 5 ]; }

save="$appdata/Glimmerholt/save.dat"
# The player's z in the saved game (the Player record follows magic, checksum and settings).
player_z() { python3 -c 'import struct, sys; print("%.3f" % struct.unpack_from("<f", open(sys.argv[1], "rb").read(), 20)[0])' "$save"; }
game_saved() { [ "$(stat -c %s "$save" 2>/dev/null)" = 581352 ]; }
saved_since_mark() { [ "$save" -nt "$WORK/mark" ] && game_saved; }
tap() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
# Esc in play saves the game and opens the menu; the saved z tells where the player is.
# (Skeletons wander in and out of view, so the screen alone cannot tell.)
z_after_escape() {
    touch "$WORK/mark"
    sleep 0.1
    tap Escape
    wait_until 600 saved_since_mark || { shot no_save; fail "Esc in play did not save the game ($(stat -c '%s %y' "$save" 2>&1))"; }
    player_z
}

xdotool windowfocus "$window"
wait_until 1200 frame_drawn || fail "the main menu was not drawn"
settle menu
tap space  # "New Game": the player at the start, z 3.5
wait_until 600 game_saved || fail "Space on New Game did not start and save a game"

# Another window takes the focus: W is ignored.
xterm -geometry 20x5+700+500 &
XTERM_PID=$!
xterm_window=""
find_xterm() { xterm_window=$(xdotool search --onlyvisible --pid "$XTERM_PID" 2>/dev/null | head -1 || true); [ -n "$xterm_window" ]; }
wait_until 1200 find_xterm || fail "no second window"
xdotool windowfocus "$xterm_window"
wait_until 600 has_focus "$xterm_window" || fail "the second window did not get the focus"
xdotool keydown w
sleep 1
xdotool keyup w
kill "$XTERM_PID"
XTERM_PID=""
xdotool windowfocus "$window"
wait_until 600 has_focus "$window" || fail "the game's window did not get the focus back"
# Wine makes the console its foreground window again on a click in it.
geometry=$(xdotool getwindowgeometry "$window" | awk '/Position/ { print $2 }')
xdotool mousemove $(( ${geometry%,*} + 200 )) $(( ${geometry#*,} + 150 )) click 1
z=$(z_after_escape)
[ "$z" = 3.500 ] || fail "W moved the player while another window had the focus (z $z)"

tap Escape  # back to play
xdotool keydown w
sleep 1
xdotool keyup w
z=$(z_after_escape)
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 4.0 else 1)" "$z" || fail "holding W did not move the player (z $z)"
tap Escape  # back to play

# Back to the game: a click in the client area captures the mouse, motion turns.
xdotool windowfocus "$window"
wait_until 600 has_focus "$window" || fail "the game's window did not get the focus back"
geometry=$(xdotool getwindowgeometry "$window" | awk '/Position/ { print $2 }')
x=$(( ${geometry%,*} + 200 ))
y=$(( ${geometry#*,} + 150 ))
xdotool mousemove "$x" "$y" click 1
sleep 1
settle captured
xdotool mousemove_relative -- 80 0
sleep 0.5
settle turned
differ captured turned || fail "moving the captured mouse did not turn the view"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
start_display

# The click hook. Reports are written as Windows paths inside the prefix.
report_unix="$WINEPREFIX/drive_c/click_report.txt"
field() { sed -n "s/.*$1=\([0-9]*\).*/\1/p" "$report_unix" 2>/dev/null; }
# Waits up to $3 tenths of a second (default 30) for field $1 to read $2. Short by
# default, since the check for a press that reached nobody waits for values to stay put.
wait_field() {
    for _ in $(seq "${3:-30}"); do
        [ "$(field "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

# One run of the check program on a fresh display: a plain press is swallowed and
# counted, a press with Alt held reaches the console. Under Xvfb, Wine sometimes loses
# every press of a display once its pointer grab moved (neither the hook nor the console
# sees them); such a run is told apart by the press reaching nobody, and repeated.
click_hook_run() {
    start_display
    rm -f "$report_unix" "$report_unix.stop"
    wineconsole "$CLICK_CHECK" 'C:\click_report.txt' >/dev/null 2>&1 &
    find_console_window
    xdotool windowfocus "$window"
    geometry=$(xdotool getwindowgeometry "$window" | awk '/Position/ { print $2 }')
    xdotool mousemove $(( ${geometry%,*} + 200 )) $(( ${geometry#*,} + 150 ))
    for _ in $(seq 1200); do grep -q "hook_active=1 captured=1" "$report_unix" 2>/dev/null && break; sleep 0.1; done
    grep -q "hook_active=1 captured=1" "$report_unix" || fail "no capture with the hook: $(cat "$report_unix")"
    sleep 1
    xdotool mousedown 1 sleep 0.1 mouseup 1
    if wait_field hook_clicks 0 && wait_field console_presses 0 && sleep 1 && wait_field hook_clicks 0; then
        return 1  # the press reached nobody
    fi
    wait_field hook_clicks 1 300 && wait_field console_presses 0 && wait_field held 0 300 ||
        fail "a press in the captured window was not swallowed and counted once: $(cat "$report_unix")"
    xdotool keydown alt sleep 0.1 mousedown 1 sleep 0.1 mouseup 1 sleep 0.1 keyup alt
    wait_field console_presses 1 300 && wait_field hook_clicks 1 ||
        fail "a press with Alt held did not reach the console: $(cat "$report_unix")"
    touch "$report_unix.stop"
    return 0
}
passed=""
for attempt in 1 2 3; do
    if click_hook_run; then passed=1; break; fi
    echo "attempt $attempt: Wine lost the press on this display; again on a fresh one" >&2
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
done
[ -n "$passed" ] || fail "every press was lost in three runs"
echo PASS
