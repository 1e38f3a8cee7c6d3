#!/usr/bin/env bash
# A fight end to end in tmux: a save file with a skeleton just in front of the player is
# continued, clicks swing the sword until the skeleton falls apart, its coin is picked up,
# the HUD shows the damage numbers and the coins, and the save written on Esc holds the
# kill and the coins.
source "$(dirname "$0")/lib.sh"

SAVE=$XDG_DATA_HOME/Glimmerholt/save.dat
"$PROBE" duel save >"$WORK/duel.txt" || fail "the probe could not write the duel save"
[ -s "$SAVE" ] || fail "no save file at $SAVE"

keys_raw() { tm send-keys -H "$@"; }
click() {
    keys_raw 1b 5b 3c 30 3b 34 30 3b 31 32 4d  # ESC [ < 0 ; 40 ; 12 M   primary button down
    keys_raw 1b 5b 3c 30 3b 34 30 3b 31 32 6d  # ESC [ < 0 ; 40 ; 12 m   and up
}
# The hit number sits two rows below the centre, five columns right of it (80 x 24: line
# 15, column 46): "-2" for a normal hit, "-4" for a critical one, then the scene again.
hit_number_shown() { capture | sed -n '15p' | cut -c46- | grep -qE '^-(2|4)([^0-9]|$)'; }
coins_shown() { capture | sed -n '2p' | grep -qF -- "\$ $1"; }

# One swing (the sword needs 0.34 s between swings), then a look at the HUD: true once
# the coin has been picked up. Every hit number seen is noted.
swing_and_look() {
    click
    for _ in $(seq 10); do
        hit_number_shown && touch "$WORK/hit-seen"
        sleep 0.05
    done
    coins_shown 2
}

start_game 80 24 --silent
wait_for 'screen_has "> Continue"' || fail "the saved game was not offered"
tm send-keys Space
wait_for '! screen_has "Continue"' || fail "Continue did not resume the game"
wait_for 'coins_shown 0' || fail "the HUD does not show 0 coins"

# Ten level-1 hit points at two a hit: five hits, a few more if some swings come early.
wait_for swing_and_look 60 || fail "the skeleton was not killed and its coin not collected"
[ -e "$WORK/hit-seen" ] || fail "no damage number was shown beside the crosshair"

tm send-keys Escape
wait_for 'screen_has "> Continue"' || fail "Esc did not open the menu"
wait_for '"$PROBE" duel info | grep -q "^kills 1 coins 2 "' 10 ||
    fail "the save does not hold the kill and the coins: $("$PROBE" duel info 2>&1)"
"$PROBE" duel info | grep -q "slot0 active 0 hp 0" || fail "the saved skeleton is not dead: $("$PROBE" duel info)"

tm send-keys C-c
expect_clean_exit 0
echo "PASS ($("$PROBE" duel info))"
