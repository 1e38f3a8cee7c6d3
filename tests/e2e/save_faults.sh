#!/usr/bin/env bash
# Faults in the save folder, end to end in tmux: a save at exit that cannot be written
# (read-only folder, save.dat a folder, a full disk) ends with one line on standard error
# naming the file and the reason and exit code 3, whether the game ends by Exit -> Yes,
# Ctrl+C, SIGTERM or SIGHUP; a planted save.tmp link is never written through; a save
# file that cannot be loaded (a newer version's, or a game the user may not read) is kept
# under its own name before a new game or the settings replace it, and the main menu says
# so from the start and once after keeping it.
source "$(dirname "$0")/lib.sh"

FOLDER=$XDG_DATA_HOME/Glimmerholt
SAVE=$FOLDER/save.dat
REAL_GAME=$GAME
# The game runs through a wrapper that sends standard error to a file and applies the
# fault: root ignores folder permissions, so it runs without that capability.
GAME=$WORK/game.sh


# write_wrapper FAULT: none, read-only (no permission override) or full-disk (files may
# not grow past 64 KiB, and a write beyond that fails instead of raising SIGXFSZ).
write_wrapper() {
    local setup="" runner=""
    case $1 in
        read-only) [ "$(id -u)" = 0 ] && runner="setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search" ;;
        full-disk) setup="ulimit -f 64; trap '' XFSZ" ;;
    esac
    printf '#!/usr/bin/env bash\n%s\nexec %s %q "$@" 2>%q\n' "$setup" "$runner" "$REAL_GAME" "$WORK/stderr" >"$GAME"
    chmod +x "$GAME"
}

fresh_run() {
    stop_server
    rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after" "$WORK/stderr"
}

# Starts the game, begins a new game and waits for play.
start_new_game() {
    start_game 80 24
    wait_for 'screen_has "> New Game"' 20 || fail "the main menu with New Game selected did not appear"
    key Space
    wait_for '! screen_has "New Game"' 20 || fail "Space did not start a game"
}

end_by() {
    case $1 in
        exit-yes)
            key Escape
            wait_for 'screen_has "> Continue"' 20 || fail "Esc did not open the menu"
            key w
            wait_for 'screen_has "> Exit"' 20 || fail "the cursor did not reach Exit"
            key Space
            wait_for 'screen_has "> No"' 20 || fail "Exit did not ask"
            key w
            wait_for 'screen_has "> Yes"' 20 || fail "the cursor did not reach Yes"
            key Space ;;
        ctrl-c) tm send-keys C-c ;;
        sigterm) kill -TERM "$(game_pid)" ;;
        sighup) kill -HUP "$(game_pid)" ;;
    esac
}

expect_report() {
    local reason=$1 line
    wait_for '[ -s "$WORK/rc" ]' 30 || fail "the game did not end"
    [ "$(cat "$WORK/rc")" = 3 ] || fail "exit code $(cat "$WORK/rc"), expected 3 (stderr: $(cat "$WORK/stderr"))"
    [ "$(wc -l <"$WORK/stderr")" = 1 ] || fail "standard error is not one line: $(cat "$WORK/stderr")"
    line="Glimmerholt: the game was not saved to $SAVE: $reason"
    [ "$(cat "$WORK/stderr")" = "$line" ] || fail "standard error: '$(cat "$WORK/stderr")', expected '$line'"
}

# --- a failed save at exit, each way the game can end ------------------------------
while read -r fault ending reason; do
    fresh_run
    rm -rf "$FOLDER"
    mkdir -p "$FOLDER"
    write_wrapper "$fault"
    case $fault in
        read-only) chmod 555 "$FOLDER" ;;
        folder) mkdir "$SAVE" ;;
    esac
    start_new_game
    if [ "$ending" = exit-yes ]; then
        key Escape
        wait_for 'screen_has "Save failed"' 20 || fail "$fault: the menu does not say Save failed"
        key Space  # Continue
        wait_for '! screen_has "Continue"' 20 || fail "Continue did not resume"
    fi
    end_by "$ending"
    expect_report "$reason"
    expect_clean_exit 3
    chmod 755 "$FOLDER"
    [ ! -e "$FOLDER/save.tmp" ] || fail "$fault: save.tmp left behind"
    echo "ok: $fault, ended by $ending: exit code 3, $reason"
done <<'CASES'
read-only exit-yes creating save.tmp: Permission denied
folder ctrl-c replacing save.dat: Is a directory
full-disk sigterm writing save.tmp: File too large
folder sighup replacing save.dat: Is a directory
CASES

# --- a planted save.tmp link --------------------------------------------------------
fresh_run
rm -rf "$FOLDER"
mkdir -p "$FOLDER"
write_wrapper none
printf 'not the game' >"$WORK/outside"
ln -s "$WORK/outside" "$FOLDER/save.tmp"
start_new_game
tm send-keys C-c
expect_clean_exit 0
[ "$(cat "$WORK/outside")" = "not the game" ] || fail "the save wrote through the planted link"
[ -f "$SAVE" ] && [ ! -L "$SAVE" ] || fail "save.dat is not a regular file"
[ "$(stat -c %s "$SAVE")" = 581352 ] || fail "save.dat is not a full game"
[ ! -e "$FOLDER/save.tmp" ] && [ ! -L "$FOLDER/save.tmp" ] || fail "the planted link is still there"
[ ! -s "$WORK/stderr" ] || fail "standard error after a good save: $(cat "$WORK/stderr")"
echo "ok: planted save.tmp link removed, not followed"

# --- an unloadable save is kept: a newer version's file, and a game that cannot be read --
for kind in newer no-permission; do
    fresh_run
    rm -rf "$FOLDER"
    mkdir -p "$FOLDER"
    if [ "$kind" = newer ]; then
        { printf 'MQZ9'; head -c 581348 /dev/urandom; } >"$SAVE"
        write_wrapper none
    else
        "$PROBE" save stress 1 >/dev/null || fail "the probe could not write a saved game"
        chmod 000 "$SAVE"
        write_wrapper read-only  # without the permission override, as any user
    fi
    cp "$SAVE" "$WORK/unloadable"
    start_game 80 24
    wait_for 'screen_has "> New Game"' 20 || fail "$kind: the main menu with New Game selected did not appear"
    screen_has "Continue" && fail "$kind: Continue offered for a file that cannot be loaded"
    screen_has "Old save kept" && fail "$kind: the notice came before anything was kept"
    screen_has "Unreadable save to be kept as save.unreadable-1.dat" ||
        fail "$kind: the main menu does not say the file will be kept"
    key Space
    wait_for '! screen_has "New Game"' 20 || fail "$kind: Space did not start a game"
    wait_for '[ -f "$FOLDER/save.unreadable-1.dat" ]' 20 || fail "$kind: the unloadable save was not kept"
    cmp -s "$WORK/unloadable" "$FOLDER/save.unreadable-1.dat" || fail "$kind: the kept file differs from the unloadable save"
    wait_for '[ "$(head -c 4 "$SAVE")" = MQZ4 ]' 20 || fail "$kind: the new game was not saved over it"
    key Escape
    wait_for 'screen_has "Old save kept: save.unreadable-1.dat"' 20 || fail "$kind: the main menu does not tell what was kept"
    key Space  # Continue: leaves the main menu
    wait_for '! screen_has "Continue"' 20 || fail "$kind: Continue did not resume"
    key Escape
    wait_for 'screen_has "> Continue"' 20 || fail "$kind: Esc did not open the menu again"
    screen_has "Old save kept" && fail "$kind: the notice came a second time"
    tm send-keys C-c
    expect_clean_exit 0
    [ "$(ls "$FOLDER" | sort | tr '\n' ' ')" = "save.dat save.unreadable-1.dat " ] ||
        fail "$kind: the save folder holds $(ls "$FOLDER")"
    echo "ok: $kind save kept as save.unreadable-1.dat and told once"
done
# --- random bytes in save.dat, Ctrl+C on the main menu: nothing failed -------------------
# The settings-only save at exit keeps the unreadable file aside first, then writes the
# settings: exit code 0 and nothing on standard error. An empty file is no save to keep.
for kind in random-bytes empty; do
    fresh_run
    rm -rf "$FOLDER"
    mkdir -p "$FOLDER"
    if [ "$kind" = random-bytes ]; then head -c 4096 /dev/urandom >"$SAVE"; else : >"$SAVE"; fi
    cp "$SAVE" "$WORK/unloadable"
    write_wrapper none
    start_game 80 24
    wait_for 'screen_has "> New Game"' 20 || fail "$kind: the main menu with New Game selected did not appear"
    if [ "$kind" = random-bytes ]; then
        wait_for 'screen_has "Unreadable save to be kept as save.unreadable-1.dat"' 20 ||
            fail "$kind: the main menu does not name the file the unreadable save will be kept as"
    else
        screen_has "Unreadable save" && fail "$kind: an empty file announced as a save to keep"
    fi
    tm send-keys C-c
    expect_clean_exit 0
    [ ! -s "$WORK/stderr" ] || fail "$kind: standard error after a good save: $(cat "$WORK/stderr")"
    [ "$(stat -c %s "$SAVE")" = 12 ] && [ "$(head -c 4 "$SAVE")" = MQZ4 ] ||
        fail "$kind: save.dat is not a settings file ($(stat -c %s "$SAVE") bytes)"
    if [ "$kind" = random-bytes ]; then
        cmp -s "$WORK/unloadable" "$FOLDER/save.unreadable-1.dat" || fail "$kind: the unreadable file was not kept whole"
        expected="save.dat save.unreadable-1.dat "
    else
        expected="save.dat "
    fi
    [ "$(ls "$FOLDER" | sort | tr '\n' ' ')" = "$expected" ] || fail "$kind: the save folder holds $(ls "$FOLDER")"
    echo "ok: $kind save.dat, Ctrl+C on the main menu: exit code 0, settings written, folder: $expected"
done
echo "PASS"
