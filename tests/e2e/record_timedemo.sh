#!/usr/bin/env bash
# A journal end to end: a short game recorded in tmux with --record (a new game, a walk,
# a turn, the menu and the exit through "Yes"), then played back with --timedemo. The
# timedemo's state digest must be the 64-bit FNV-1a of the save file the recorded game
# wrote at its exit, and two timedemo runs must print the same digests. Then --replay
# plays it in the console to its end, and again ended early by Esc: neither writes the
# save file.
source "$(dirname "$0")/lib.sh"

SAVE=$XDG_DATA_HOME/Glimmerholt/save.dat
JOURNAL=$WORK/run.journal


start_game 80 24 --record "$JOURNAL" --silent
wait_for 'screen_has "> New Game"' || fail "the main menu did not appear"
key Space
wait_for '! screen_has "New Game"' || fail "Space did not start a game"
press 119; sleep 0.6; release 119   # walk
press 100; sleep 0.4; release 100   # step aside
tm send-keys Left Left Left         # the arrows turn the view in a terminal
wait_until_still
exit_through_menu
expect_clean_exit 0
[ -s "$JOURNAL" ] || fail "no journal was written"
[ "$(stat -c %s "$SAVE")" = 581352 ] || fail "the game at exit was not saved in full"

line=$("$GAME" --timedemo "$JOURNAL") || fail "the timedemo failed: $line"
echo "$line"
[[ $line =~ ^frames\ ([0-9]+)\ seconds\ [0-9.]+\ fps\ [0-9.]+\ p50\ [0-9.]+\ ms\ p99\ [0-9.]+\ ms\ state\ ([0-9a-f]{16})\ cells\ ([0-9a-f]{16})$ ]] ||
    fail "the timedemo line has the wrong form: $line"
frames=${BASH_REMATCH[1]} state=${BASH_REMATCH[2]} cells=${BASH_REMATCH[3]}
[ "$frames" -gt 10 ] || fail "only $frames frames replayed"
saved=$(fnv64 "$SAVE")
[ "$state" = "$saved" ] || fail "the replayed state $state is not the saved state $saved"

again=$("$GAME" --timedemo "$JOURNAL") || fail "the second timedemo failed"
[ "${again##* state }" = "$state cells $cells" ] || fail "a second timedemo gave other digests: $again"
[ "$(fnv64 "$SAVE")" = "$saved" ] || fail "the timedemo touched the save file"

replay_again() {
    stop_server
    rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after"
    start_game 80 24 --replay "$JOURNAL" --silent
}
replay_again
wait_for 'screen_has "> New Game"' || fail "the replay did not show the start menu"
wait_for 'screen_has "Exit game?"' 120 || fail "the replay did not reach the exit question"
expect_clean_exit 0
[ "$(fnv64 "$SAVE")" = "$saved" ] || fail "the replay wrote the save file"

replay_again
wait_for 'screen_has "> New Game"' || fail "the second replay did not start"
tm send-keys Escape
expect_clean_exit 0
[ "$(fnv64 "$SAVE")" = "$saved" ] || fail "the replay ended by Esc wrote the save file"
echo "PASS ($frames frames, state $state)"
