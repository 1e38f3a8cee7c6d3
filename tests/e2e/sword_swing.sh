#!/usr/bin/env bash
# The sword in the real game: a new game shows it at rest in the lower right, exactly as
# the probe draws the start view; a click swings it across the view (the frame changes)
# and it comes back to rest (the start view again).
source "$(dirname "$0")/lib.sh"

keys_raw() { tm send-keys -H "$@"; }
click() {
    keys_raw 1b 5b 3c 30 3b 34 30 3b 31 32 4d  # ESC [ < 0 ; 40 ; 12 M   primary button down
    keys_raw 1b 5b 3c 30 3b 34 30 3b 31 32 6d  # ESC [ < 0 ; 40 ; 12 m   and up
}
at_rest() { [ "$(capture)" = "$(start_view 80 24)" ]; }

# The probe's view mid-swing differs from the resting one in the rows the sword sweeps.
rest=$(start_view 80 24)
swing=$("$PROBE" frame 80 24 --text --cooldown 0.17 | sed 's/ *$//')
[ "$rest" != "$swing" ] || fail "the probe draws the same frame at rest and mid-swing"

start_game 80 24 --silent
wait_for 'frame_is 80 24' || fail "no frame appeared"
tm send-keys Space  # the cursor starts on "New Game"
wait_for at_rest || fail "the new game does not show the sword at rest as the probe does"

# A swing lasts 0.34 s: the frame changes while it runs, then the rest view returns.
moved=""
for _ in $(seq 5); do
    click
    if wait_for '! at_rest' 2; then
        moved=1
        break
    fi
done
[ -n "$moved" ] || fail "clicks did not swing the sword"
wait_for at_rest 10 || fail "the sword did not come back to rest"

tm send-keys C-c
expect_clean_exit 0
echo PASS
