#!/usr/bin/env bash
# Records the fixture journal (tests/data/fixture.journal) from the real Linux game in
# tmux at 120 x 40: the duel save with four coins is continued, the skeleton is fought
# until it falls and its coins are picked up, the shop buys a damage upgrade, the menu is
# opened and left again, the player walks, steps aside and turns, and the game ends
# through "Exit" and "Yes". Run it again, and update the expected digests beside the
# fixture's ctest entry, whenever a change to the game update on purpose makes the old
# journal replay differently.
# Usage: GAME=build/native/glimmerholt PROBE=build/native/glimmerholt-probe \
#        tests/data/record_fixture_journal.sh tests/data/fixture.journal
OUT=$(realpath -m "${1:?where to write the journal}")
source "$(dirname "$0")/../e2e/lib.sh"

"$PROBE" duel save 4 >/dev/null || fail "the probe could not write the duel save"
click() {
    tm send-keys -H 1b 5b 3c 30 3b 36 30 3b 32 30 4d  # ESC [ < 0 ; 60 ; 20 M   primary button down
    tm send-keys -H 1b 5b 3c 30 3b 36 30 3b 32 30 6d  # ESC [ < 0 ; 60 ; 20 m   and up
}
coins_shown() { capture | sed -n '2p' | grep -qF -- "\$ $1"; }
swing_and_look() { click; sleep 0.4; coins_shown 6; }

start_game 120 40 --silent --record "$WORK/fixture.journal"
wait_for 'screen_has "> Continue"' || fail "the duel save was not offered"
key Space
wait_for 'coins_shown 4' || fail "the game did not resume with four coins"
wait_for swing_and_look 60 || fail "the skeleton was not killed and its coins not collected"

tm send-keys Tab
wait_for 'screen_has "Damage" && screen_has "\$ 4"' || fail "Tab did not open the shop"
key Space
wait_for 'screen_has "\$ 6"' || fail "Space did not buy the damage upgrade"
tm send-keys Tab
wait_for '! screen_has "Damage"' || fail "Tab did not close the shop"

key Escape
wait_for 'screen_has "> Continue"' || fail "Esc did not open the menu"
key Space
wait_for '! screen_has "Continue"' || fail "Continue did not return to the game"

press 119; sleep 0.8; release 119   # walk
press 97; sleep 0.4; release 97     # step aside
tm send-keys Left Left Left Left Right
wait_until_still

exit_through_menu
expect_clean_exit 0
cp "$WORK/fixture.journal" "$OUT"
echo "recorded $(stat -c %s "$OUT") bytes into $OUT; the saved state's digest:"
fnv64 "$XDG_DATA_HOME/Glimmerholt/save.dat"
