#!/usr/bin/env bash
# The held primary button in a terminal: with the duel save (a level-1 skeleton of 10 hit
# points just in front), an SGR press held for 3 s keeps the sword swinging until the
# skeleton falls (at most 4 points a blow: at least three blows), and a quick click deals
# exactly one blow. Both are read from the save that Esc writes.
source "$(dirname "$0")/lib.sh"

keys_raw() { tm send-keys -H "$@"; }
button_down() { keys_raw 1b 5b 3c 30 3b 34 30 3b 31 32 4d; }  # ESC [ < 0 ; 40 ; 12 M
button_up() { keys_raw 1b 5b 3c 30 3b 34 30 3b 31 32 6d; }    # ESC [ < 0 ; 40 ; 12 m
coins_shown() { capture | sed -n '2p' | grep -qF -- "\$ $1"; }
duel_info() { "$PROBE" duel info 2>&1; }

# Starts the duel afresh and waits until play runs.
start_duel() {
    "$PROBE" duel save >"$WORK/duel.txt" || fail "the probe could not write the duel save"
    start_game 80 24 --silent
    wait_for 'screen_has "> Continue"' || fail "the saved game was not offered"
    tm send-keys Space
    wait_for '! screen_has "Continue"' || fail "Continue did not resume the game"
    wait_for 'coins_shown 0' || fail "the HUD does not show 0 coins"
}

# Esc saves; the save is read once it holds what the test waits for.
end_duel() {
    tm send-keys Escape
    wait_for 'screen_has "> Continue"' || fail "Esc did not open the menu"
    wait_for "duel_info | grep -q '$1'" 10 || fail "$2: $(duel_info)"
    tm send-keys C-c
    expect_clean_exit 0
    stop_server
    rm -f "$WORK/rc" "$WORK/pid" "$WORK/stty-after"
}

start_duel
button_down
sleep 3  # the hold itself
button_up
end_duel '^kills 1 ' "a 3 s hold did not swing until the skeleton fell"
echo "held: $(duel_info)"

start_duel
button_down
button_up
# The sword needs 0.34 s between swings: a second blow would land well within 2 s.
wait_for 'capture | grep -qE -- "-(2|4)"' 10 || fail "the click dealt no blow"
sleep 2
end_duel 'slot0 active 1 hp [68]$' "a quick click did not deal exactly one blow"
echo "PASS (click: $(duel_info))"
