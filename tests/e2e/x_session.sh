# Shared set-up of the end-to-end tests that run the Linux build in a real terminal
# emulator on an X display of their own: Xvfb on a free display (no key auto-repeat, so a
# held key never arrives as a second press) with openbox as the window manager, the
# terminal started on a wrapper script that tells the game's pid and exit code, the
# terminal's window found by its title, and everything ended and removed at exit.
# Usage: source x_session.sh NAME, then x_require, start_x_display, write_game_script and
# start_terminal. A test may define x_fail_details to print more when it fails.
set -euo pipefail

GAME=${GAME:?path of the glimmerholt binary}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-${1:?name of the test}.XXXXXX")
X_NAME=$1
export XDG_DATA_HOME=$WORK/data
SAVE=$XDG_DATA_HOME/Glimmerholt/save.dat
# ctest reads this exit code as a skip (SKIP_RETURN_CODE in tests/e2e/CMakeLists.txt).
X_SKIP=77
xvfb_pid="" wm_pid="" terminal_pid="" window=""

x_cleanup() {
    local pid
    pid=$(cat "$WORK/pid" 2>/dev/null || true)
    for pid in $pid $terminal_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap x_cleanup EXIT

# x_require TOOL...: every tool the test needs; a missing one fails the test.
x_require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
    done
}

# x_skip_without TERMINAL: the test is skipped, with a message, where that terminal is not
# installed (it may not install from every package registry).
x_skip_without() {
    command -v "$1" >/dev/null && return 0
    echo "SKIP: $1 is not installed (scripts/install-deps.sh installs it where the registry has it)" >&2
    exit "$X_SKIP"
}

source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

# geometry [WINDOW]: absolute x, y, width and height of the window (default: the terminal's).
geometry() {
    xwininfo -id "${1:-$window}" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The terminal window's picture as a checksum: equal pictures, equal frames.
window_picture() { import -window "$window" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
capture() { window_picture; }
# The menu panel's text by OCR: the middle band of the window, where only the menu's text
# is drawn in its two yellows; they become black on white for tesseract. The screenshot
# stays in $WORK/shot.png.
window_text() {
    local x y w h
    read -r x y w h <<<"$(geometry)"
    import -window "$window" "$WORK/shot.png" 2>/dev/null &&
        convert "$WORK/shot.png" -crop "${w}x$((h * 2 / 5))+0+$((h * 3 / 10))" +repage -fuzz 15% -fill red \
            -opaque "#FFEC37" -opaque "#FFC84B" -fill white +opaque red -fill black -opaque red -resize 200% \
            -bordercolor white -border 20 "$WORK/ocr.png" &&
        OMP_THREAD_LIMIT=1 tesseract "$WORK/ocr.png" - --psm 6 2>/dev/null
}
window_shows() { window_text | grep -qF -- "$1"; }
# Whether the window shows one of these exact colours (#RRGGBB) on more than 8 pixels.
window_has_colour() {
    local colour histogram
    histogram=$(import -window "$window" png:- 2>/dev/null | convert - -format %c histogram:info:-) || return 1
    for colour in "$@"; do
        awk -v c="$colour" 'toupper($3) == toupper(c) && $1 + 0 > 8 { found = 1 } END { exit !found }' \
            <<<"$histogram" && return 0
    done
    return 1
}

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$window" ]; then
        echo "--- window at: $(geometry 2>&1) ---" >&2
        declare -F x_fail_details >/dev/null && x_fail_details >&2
        echo "--- the window showed (OCR) ---" >&2
        window_text >&2 || true
        cp "$WORK/shot.png" "${TMPDIR:-/tmp}/glimmerholt-$X_NAME-failure.png" 2>/dev/null &&
            echo "screenshot: ${TMPDIR:-/tmp}/glimmerholt-$X_NAME-failure.png" >&2
    fi
    exit 1
}

# start_x_display WIDTHxHEIGHT: Xvfb on a free display number (it tells the number on a
# pipe) and openbox on it; DISPLAY is exported.
start_x_display() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -ardelay 60000 -arinterval 60000 \
        3>"$WORK/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    wait_for '[ -s "$WORK/display" ]' 20 || fail "Xvfb did not start"
    export DISPLAY=:$(head -1 "$WORK/display")
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 30 || fail "openbox did not start"
}

# write_game_script [--after-go] [--no-windowid] [ARG...]: $WORK/run.sh, which the terminal
# runs: it starts the game with those options (after $WORK/go appears, with --after-go;
# without the terminal's WINDOWID, with --no-windowid, as where X11 is out of reach),
# writes its pid to $WORK/pid and its exit code to $WORK/rc, and keeps the window open.
write_game_script() {
    local wait_go="" environment="" args="" arg
    while [ $# -gt 0 ]; do
        case $1 in
            --after-go) wait_go="while [ ! -e \"$WORK/go\" ]; do sleep 0.05; done" ;;
            --no-windowid) environment="env -u WINDOWID" ;;
            *) break ;;
        esac
        shift
    done
    for arg in "$@"; do args+=" $(printf '%q' "$arg")"; done
    cat >"$WORK/run.sh" <<SCRIPT
touch "$WORK/ready"
$wait_go
$environment bash -c 'echo \$\$ >"$WORK/pid"; exec "\$0" "\$@"' "$GAME"$args
echo \$? >"$WORK/rc"
exec sleep 600
SCRIPT
}

# start_terminal TITLE COMMAND...: runs the terminal (whose command line names TITLE as its
# window's title and runs bash $WORK/run.sh), waits for the wrapper and for the window,
# and sets window.
start_terminal() {
    local title=$1
    shift
    "$@" >"$WORK/terminal.log" 2>&1 &
    terminal_pid=$!
    wait_for '[ -e "$WORK/ready" ]' 60 || fail "$1 did not start: $(cat "$WORK/terminal.log")"
    wait_for 'window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1); [ -n "$window" ]' 60 ||
        fail "the $1 window did not appear"
}

wait_for_game() { wait_for '[ -s "$WORK/pid" ]' 60 || fail "the game did not start"; }
game_pid() { cat "$WORK/pid"; }
# The game's WINDOWID, empty where it has none.
game_windowid() { tr '\0' '\n' <"/proc/$(game_pid)/environ" | sed -n 's/^WINDOWID=//p'; }

# Gives the terminal's window the X input focus and waits until it (or a window inside it:
# some terminals focus a child of their own) has it.
focus_terminal() {
    xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
    wait_for 'focus_within_terminal' 20 || fail "the terminal did not get the focus (focus on $(xdotool getwindowfocus))"
}
focus_within_terminal() {
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [ "$focus" = "$window" ] || xwininfo -tree -id "$window" 2>/dev/null | grep -q "^ *0x$(printf '%x' "$focus") "
}

pointer() { xdotool getmouselocation | awk '{ sub("x:", "", $1); sub("y:", "", $2); print $1, $2 }'; }
pointer_at() { [ "$(pointer)" = "$1 $2" ]; }

# start_game_in TERMINAL TITLE [OPTION...]: the terminal (xterm with its default resources,
# xfce4-terminal or urxvt) in DejaVu Sans Mono at X_GEOMETRY (columns x rows + place,
# default 100x30+40+30) with those options of its own, running $WORK/run.sh.
start_game_in() {
    local terminal=$1 title=$2 geometry=${X_GEOMETRY:-100x30+40+30}
    shift 2
    case $terminal in
        xterm) start_terminal "$title" xterm -xrm 'XTerm*toolBar: false' "$@" -fa 'DejaVu Sans Mono' -fs 12 \
            -geometry "$geometry" -title "$title" -e bash "$WORK/run.sh" ;;
        xfce4-terminal) start_terminal "$title" xfce4-terminal --disable-server --hide-menubar --hide-toolbar \
            --hide-scrollbar "$@" --font="DejaVu Sans Mono 12" --geometry "$geometry" --title "$title" \
            --dynamic-title-mode=none -x bash "$WORK/run.sh" ;;
        urxvt) start_terminal "$title" urxvt "$@" -fn 'xft:DejaVu Sans Mono:pixelsize=16' -geometry "$geometry" \
            -title "$title" -e bash "$WORK/run.sh" ;;
        *) fail "no way known to start $terminal" ;;
    esac
}

# Ends the game and its terminal, so that the next run starts afresh on the same display.
stop_terminal() {
    local pid
    pid=$(cat "$WORK/pid" 2>/dev/null || true)
    for pid in $pid $terminal_pid; do kill "$pid" 2>/dev/null || true; done
    wait "$terminal_pid" 2>/dev/null || true
    terminal_pid="" window=""
    rm -f "$WORK/pid" "$WORK/rc" "$WORK/ready" "$WORK/go"
}

# Esc in play saves the game and opens the menu; waits for the new save (the old one is
# removed first) and the menu, then prints the save's "player" line: x y z yaw pitch.
escape_and_save() {
    rm -f "$SAVE"
    xdotool key Escape
    wait_for '[ -s "$SAVE" ] && saved_player >/dev/null 2>&1' 30 || fail "Esc did not save ($1)"
    saved_player
}
saved_player() { "${PROBE:?path of the glimmerholt-probe binary}" save info | awk '$1 == "player" { print $2, $3, $4, $6, $8; found = 1 } END { exit !found }'; }

# Waits until the menu shows (by OCR) and its picture holds still; prints that picture.
menu_picture() {
    local first second
    wait_for "window_shows '$1'" 90 || fail "the menu with \"$1\" did not appear"
    for _ in $(seq 100); do
        first=$(window_picture)
        second=$(window_picture)
        [ "$first" = "$second" ] && { echo "$first"; return 0; }
    done
    fail "the menu never held still"
}

# Leaves the menu with the picture $1 (Space on its selected row) and waits until a frame
# without it is shown. The terminal carries out the game's output in order, so whatever
# the game wrote before that frame (the mouse modes it turned on as play resumed) has
# been carried out too.
leave_menu() {
    xdotool key space
    wait_for '[ "$(window_picture)" != "$1" ]' 60 || fail "Space did not leave the menu"
}

