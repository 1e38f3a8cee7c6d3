#!/usr/bin/env bash
# Ctrl+C, SIGTERM and SIGHUP end the game through the normal exit path (exit code 0,
# normal screen, visible cursor, terminal settings as found); a fatal signal still gives
# the terminal back; Ctrl+Z hands the terminal back until the game is continued.
source "$(dirname "$0")/lib.sh"

run_until_signal() {
    local how=$1 expected=$2
    rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after"
    start_game 60 16
    wait_for 'shows_start_view 60 16' || fail "no frame appeared ($how)"
    case $how in
        ctrl-c) tm send-keys C-c ;;
        *) kill "-$how" "$(game_pid)" ;;
    esac
    expect_clean_exit "$expected"
    stop_server
}

run_until_signal ctrl-c 0
run_until_signal TERM 0
run_until_signal HUP 0
run_until_signal SEGV 139

rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after"
JOB_CONTROL=1 start_game 60 16
wait_for 'shows_start_view 60 16' || fail "no frame appeared (stop)"
tm send-keys C-z
wait_for '[ "$(pane_flag alternate_on)" = 0 ] && [ "$(pane_flag cursor_flag)" = 1 ]' 30 ||
    fail "the terminal was not given back on Ctrl+Z"
wait_for '[ "$(ps -o stat= -p "$(game_pid)" | cut -c1)" = T ]' 30 || fail "the game did not stop on Ctrl+Z"
touch "$WORK/continue"
wait_for '[ "$(pane_flag alternate_on)" = 1 ] && shows_start_view 60 16' 30 ||
    fail "the game did not take the terminal back"
expect_full_frame 60 16
tm send-keys C-c
expect_clean_exit 0
echo PASS
