#!/usr/bin/env bash
# Fullscreen through the window manager: xterm with its default resources refuses the
# window operations (no size answers, no CSI 10 t), so the game asks openbox for
# fullscreen with the _NET_WM_STATE_FULLSCREEN client message on xterm's top-level window.
# With the fullscreen setting on (no save file: the default) the xterm covers the screen
# while the game runs, and after Ctrl+C it is back at its own size and place.
# Run by hand: GAME=build/native/glimmerholt bash tests/e2e/xterm_wm_fullscreen.sh
set -euo pipefail

GAME=${GAME:?path of the glimmerholt binary}
for tool in Xvfb openbox xterm xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-xterm-wm.XXXXXX")
export XDG_DATA_HOME=$WORK/data
xvfb_pid="" wm_pid="" xterm_pid=""

cleanup() {
    local pid
    pid=$(cat "$WORK/pid" 2>/dev/null || true)
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

window=""
fail() {
    echo "FAIL: $*" >&2
    [ -n "$window" ] && { echo "xterm at: $(geometry 2>&1)"; xprop -id "$window" _NET_WM_STATE 2>&1; } >&2
    exit 1
}

wait_for() {
    local condition=$1 limit=${2:-15}
    local end=$((SECONDS + limit))
    while :; do
        if eval "$condition"; then return 0; fi
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ardelay 60000 -arinterval 60000 \
    3>"$WORK/display" >/dev/null 2>&1 &
xvfb_pid=$!
wait_for '[ -s "$WORK/display" ]' 10 || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$WORK/display")
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 20 || fail "openbox did not start"

cat >"$WORK/run.sh" <<SCRIPT
touch "$WORK/ready"
while [ ! -e "$WORK/go" ]; do sleep 0.05; done
bash -c 'echo \$\$ >"$WORK/pid"; exec "\$0"' "$GAME"
echo \$? >"$WORK/rc"
exec sleep 600
SCRIPT
xterm -xrm 'XTerm*toolBar: false' -fa 'DejaVu Sans Mono' -fs 12 -geometry 80x24+40+30 -title glimmerholt-wm \
    -e bash "$WORK/run.sh" >/dev/null 2>&1 &
xterm_pid=$!
wait_for '[ -e "$WORK/ready" ]' 30 || fail "xterm did not start"
wait_for 'window=$(xdotool search --onlyvisible --name glimmerholt-wm 2>/dev/null | head -1); [ -n "$window" ]' 30 ||
    fail "the xterm window did not appear"

geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# Covering: at the screen's corner and short of its far edges by less than a cell.
is_fullscreen() {
    local x y w h
    read -r x y w h <<<"$(geometry)"
    [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && [ "$w" -gt 1000 ] && [ "$h" -gt 740 ]
}
is_own_window() { [ "$(geometry)" = "$own_geometry" ]; }

own_geometry=$(geometry)
! is_fullscreen || fail "the xterm fills the screen before the game starts"
xdotool windowfocus "$window" 2>/dev/null || true
touch "$WORK/go"
wait_for is_fullscreen 30 || fail "the game did not make the xterm fullscreen at start-up"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN ||
    fail "the window manager does not hold the xterm fullscreen"
wait_for '[ -s "$WORK/pid" ]' 10 || fail "the game did not start"
xdotool key --window "$window" ctrl+c
wait_for '[ -s "$WORK/rc" ]' 20 || fail "Ctrl+C did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
wait_for is_own_window 20 || fail "the exit did not give the xterm its size and place back ($(geometry), expected $own_geometry)"
echo "PASS (xterm $own_geometry, fullscreen while the game ran)"
