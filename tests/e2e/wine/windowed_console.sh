# Sourced by the Wine tests that run the game in Wine's windowed console under a display of
# their own. The test defines fail and wait_for before it starts the display.

# wine_run_begin NAME TOOL...: checks that the tools are installed, makes the run's folder
# WORK and ends the run's processes at exit: the Wine processes of its prefix (WINEPREFIX,
# which the test sets next), game_pid, extra_pids and the display; then WORK is removed.
wine_run_begin() {
    local name=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
    done
    export WINEDEBUG=-all
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-wine-$name.XXXXXX")
    xvfb_pid="" game_pid="" extra_pids=""
    trap wine_run_end EXIT
}

wine_run_end() {
    [ -d "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    local pid
    for pid in $game_pid $extra_pids $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}

# start_wine_display LIMIT: Xvfb on a free display number (it tells the number on a pipe),
# without key auto-repeat, so that a held key never arrives as a second press; DISPLAY is
# exported and the Wine prefix made ready. LIMIT is the wait for Xvfb, in seconds.
start_wine_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ardelay 60000 -arinterval 60000 \
        3>"$WORK/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    wait_for '[ -s "$WORK/display" ]' "$1" || fail "Xvfb did not start"
    export DISPLAY=:$(head -1 "$WORK/display")
    wineboot --init >/dev/null 2>&1
    wineserver -w
}
