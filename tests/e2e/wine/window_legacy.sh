#!/usr/bin/env bash
# The Windows build in Wine's windowed console (wineconsole) under Xvfb with "--legacy":
# the game's own screen buffer shows the frame in console colours, and Ctrl+C typed into
# the focused window ends it with exit code 0. SCREENSHOT, if set, keeps the picture.
# Wine's desktop process keeps the display of the first program of its wine server, so
# this test uses a prefix (and thus a server) of its own: WINDOW_PREFIX, created on
# first use.
set -euo pipefail
EXE=${EXE:?path of glimmerholt.exe}
WINECONSOLE=${WINECONSOLE:-wineconsole}
export WINEDEBUG=-all
export WINEPREFIX=${WINDOW_PREFIX:?folder for the Wine prefix of this test}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-wineconsole.XXXXXX")
xvfb_pid="" console_pid=""

cleanup() {
    [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

wait_for() {
    local condition=$1 limit=$2
    for _ in $(seq $((limit * 10))); do
        if eval "$condition"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Xvfb picks a free display and tells its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
xvfb_pid=$!
wait_for '[ -s "$WORK/display" ]' 60 || fail "Xvfb did not start"
export DISPLAY=":$(cat "$WORK/display")"

mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || fail "could not prepare the Wine prefix"
("$WINECONSOLE" "$EXE" --legacy >/dev/null 2>&1; echo $? >"$WORK/rc") &
console_pid=$!

window=""
find_window() { window=$(xdotool search --name 'glimmerholt' 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for find_window 60 || fail "the console window did not appear"

# Colours with more than 500 pixels: the black background and at least four others.
colours() {
    import -window root "$WORK/shot.png" 2>/dev/null || return 1
    convert "$WORK/shot.png" -format %c histogram:info:- | awk '$1 + 0 > 500' | wc -l
}
wait_for '[ "$(colours)" -ge 5 ]' 30 || fail "the frame is not drawn in console colours ($(colours) colours)"
[ -n "${SCREENSHOT:-}" ] && cp "$WORK/shot.png" "$SCREENSHOT"

xdotool windowfocus "$window"
sleep 0.2
xdotool key ctrl+c
wait_for '[ -s "$WORK/rc" ]' 20 || fail "the game did not end on Ctrl+C"
console_pid=""
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
find_window && fail "the console window is still open"
echo PASS
