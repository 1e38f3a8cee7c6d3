#!/usr/bin/env bash
# Display mode of the Linux build in xterm (window operations allowed) under Xvfb with a
# window manager (openbox) that carries out fullscreen requests. The xterm's own size and
# place are read with xwininfo before the game starts; with the fullscreen setting on
# (no save file) the game switches the xterm to fullscreen at start-up; the settings
# screen's "Display" row reads "Fullscreen" (by OCR), choosing it gives the xterm its own
# size and place back and the row reads "Windowed", choosing it again makes it fullscreen
# again; Ctrl+C ends the game with exit code 0 and the xterm gets its own size and place
# back. The xterm stays open after the game (its shell waits), so it can be looked at.
# Run by hand: GAME=build/native/glimmerholt bash tests/e2e/xterm_display_mode.sh
set -euo pipefail

GAME=${GAME:?path of the glimmerholt binary}
for tool in Xvfb openbox xterm xdotool xwininfo xprop import convert tesseract; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-xterm-display.XXXXXX")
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
    if [ -n "$window" ]; then
        echo "--- xterm window ---" >&2
        xwininfo -id "$window" 2>&1 | grep -E "Absolute|Width|Height" >&2 || true
        echo "--- menu band (OCR) ---" >&2
        menu_text >&2 || true
    fi
    import -window root "$WORK/shot.png" 2>/dev/null &&
        cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-xterm-display-failure.png" &&
        echo "screenshot: ${TMPDIR:-/tmp}/glimmerholt-xterm-display-failure.png" >&2
    exit 1
}

# Waits up to LIMIT seconds of real time (a look by OCR can take seconds on a busy machine).
wait_for() {
    local condition=$1 limit=${2:-15}
    local end=$((SECONDS + limit))
    while :; do
        if eval "$condition"; then return 0; fi
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.25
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

# The shell in the xterm waits for "go" before it starts the game, then tells its exit
# code and stays.
cat >"$WORK/run.sh" <<SCRIPT
touch "$WORK/ready"
while [ ! -e "$WORK/go" ]; do sleep 0.05; done
bash -c 'echo \$\$ >"$WORK/pid"; exec "\$0"' "$GAME"
echo \$? >"$WORK/rc"
exec sleep 600
SCRIPT
xterm -xrm 'XTerm*allowWindowOps: true' -xrm 'XTerm*toolBar: false' -fa 'DejaVu Sans Mono' -fs 12 \
    -geometry 80x24+40+30 -title glimmerholt-xterm -e bash "$WORK/run.sh" >/dev/null 2>&1 &
xterm_pid=$!
wait_for '[ -e "$WORK/ready" ]' 30 || fail "xterm did not start"
wait_for 'window=$(xdotool search --onlyvisible --name glimmerholt-xterm 2>/dev/null | head -1); [ -n "$window" ]' 30 ||
    fail "the xterm window did not appear"

geometry() {  # absolute x, y, width and height of the xterm window
    xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# Fullscreen as xterm carries it out under openbox: the window fills the screen inside the
# window manager's frame (xterm keeps its size to whole cells, so it may end a little
# short of the far edges).
is_fullscreen() {
    local x y w h
    read -r x y w h <<<"$(geometry)"
    [ "$x" -le 2 ] && [ "$y" -le 30 ] && [ "$w" -gt 990 ] && [ "$h" -gt 700 ]
}
is_own_window() { [ "$(geometry)" = "$own_geometry" ]; }

# The middle band of the window, where the menu panel is, by OCR: the panel's text is
# the only yellow on dark there.
menu_text() {
    local x y w h
    read -r x y w h <<<"$(geometry)"
    import -window root "$WORK/shot.png"
    convert "$WORK/shot.png" -crop "${w}x$((h * 2 / 5))+${x}+$((y + h * 3 / 10))" +repage \
        -fx "(r>0.6 && g>0.6 && b<0.5) ? 0 : 1" -resize 200% -bordercolor white -border 20 "$WORK/menu.png"
    tesseract "$WORK/menu.png" - --psm 6 2>/dev/null
}
# OCR reads the cursor ">" now and then as ">»": the text is compared without "»".
menu_has() { menu_text | tr -d '\302\273' | grep -qF -- "$1"; }
key() { xdotool key --window "$window" "$1"; sleep 0.3; }
press_until() {
    local name=$1 condition=$2 message=$3
    for _ in 1 2 3; do
        key "$name"
        if wait_for "$condition" 10; then return 0; fi
    done
    fail "$message"
}

own_geometry=$(geometry)
! is_fullscreen || fail "the xterm fills the screen before the game starts"
touch "$WORK/go"
wait_for is_fullscreen 30 || fail "the game did not make the xterm fullscreen at start-up"
xdotool windowfocus "$window" 2>/dev/null || true
wait_for 'menu_has "> New Game"' 60 || fail "the main menu did not appear"
press_until s 'menu_has "> Settings"' "the cursor did not reach Settings"
press_until space 'menu_has "Music"' "the settings screen did not open"
press_until s 'menu_has "> Sound"' "the cursor did not reach Sound"
press_until s 'menu_has "> Display"' "the cursor did not reach Display"
menu_has "> Display Fullscreen" || fail "the Display row does not read Fullscreen"
key space
wait_for is_own_window 20 || fail "Display did not give the xterm its size and place back ($(geometry), expected $own_geometry)"
wait_for 'menu_has "> Display Windowed"' 10 || fail "the Display row does not read Windowed after the switch"
key space
wait_for is_fullscreen 20 || fail "Display did not make the xterm fullscreen again"
wait_for 'menu_has "> Display Fullscreen"' 10 || fail "the Display row does not read Fullscreen again"
xdotool key --window "$window" ctrl+c
wait_for '[ -s "$WORK/rc" ]' 20 || fail "Ctrl+C did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc")"
wait_for is_own_window 20 || fail "the exit did not give the xterm its size and place back ($(geometry), expected $own_geometry)"
echo "PASS (xterm $own_geometry)"
