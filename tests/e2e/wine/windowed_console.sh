# Sourced by the Wine tests that run the game in Wine's windowed console under a display of
# their own. The test defines fail before it starts the display or the game; wait_for below
# bounds a wait in real time, and a test that wants another bound defines its own after this.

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
# exported and the Wine prefix made ready. LIMIT is the wait for Xvfb, in seconds;
# WINE_SCREEN, if set, is the screen's size (1024x768x24 unless told).
start_wine_display() {
    Xvfb -displayfd 3 -screen 0 "${WINE_SCREEN:-1024x768x24}" -nolisten tcp -ardelay 60000 -arinterval 60000 \
        3>"$WORK/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    wait_for '[ -s "$WORK/display" ]' "$1" || fail "Xvfb did not start"
    export DISPLAY=:$(head -1 "$WORK/display")
    wineboot --init >/dev/null 2>&1
    wineserver -w
}

# start_managed_display LIMIT: start_wine_display, then the openbox window manager (it
# carries out maximise requests, closes windows and draws captions), waited for until it
# manages the display.
start_managed_display() {
    start_wine_display "$1"
    openbox --sm-disable >/dev/null 2>&1 &
    extra_pids="$extra_pids $!"
    wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 20 || fail "openbox did not start"
}

# find_save_file: appdata, Wine's APPDATA folder of the prefix as a Unix path, and SAVE,
# the game's save file in it.
find_save_file() {
    appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
    [ -d "$appdata" ] || fail "no APPDATA folder in the Wine prefix ($appdata)"
    SAVE=$appdata/Glimmerholt/save.dat
}

# start_console_game ARG...: GAME in Wine's windowed console with those options, its exit
# code into $WORK/rc; sets game_pid and window (the visible console window: Wine keeps
# hidden windows of the same name) and focuses it.
start_console_game() {
    rm -f "$WORK/rc"
    (wine wineconsole "$GAME" "$@" >/dev/null 2>&1; echo $? >"$WORK/rc") &
    game_pid=$!
    window=""
    wait_for 'window=$(xdotool search --onlyvisible --name "glimmerholt.exe" 2>/dev/null | head -1); [ -n "$window" ]' 60 ||
        fail "the game's console window did not appear"
    xdotool windowfocus "$window" 2>/dev/null || true
}

# cell_box ROW COLUMN ROWS COLUMNS: the crop geometry of those cells of the console
# window, 8 x 16 pixels a cell from its client area's corner.
cell_box() {
    local geometry x y
    geometry=$(xdotool getwindowgeometry --shell "$window")
    x=$(sed -n 's/^X=//p' <<<"$geometry")
    y=$(sed -n 's/^Y=//p' <<<"$geometry")
    echo "$(($4 * 8))x$(($3 * 16))+$((x + $2 * 8))+$((y + $1 * 16))"
}

# The text of the 80 x 25 console's menu panel (rows 9 to 14, columns 12 to 67) by OCR;
# the screenshot stays in $WORK/shot.png.
console_menu_text() {
    import -window root "$WORK/shot.png"
    convert "$WORK/shot.png" -crop "$(cell_box 9 12 6 56)" +repage -fx "(r>0.6 && g>0.6 && b<0.5) ? 0 : 1" \
        -filter point -resize 300% -bordercolor white -border 20 "$WORK/menu.png"
    tesseract "$WORK/menu.png" - --psm 6 2>/dev/null
}
