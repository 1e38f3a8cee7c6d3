#!/usr/bin/env bash
# Play in a terminal without the kitty protocol (tmux): "New Game" from the main menu,
# walking while W keeps arriving, stopping once its repeats stop, turning with the arrow
# keys, kitty key events injected as raw bytes (held until their release), focus reports
# that stop the keys, mouse look from SGR motion reports after a click, and Ctrl+C.
source "$(dirname "$0")/lib.sh"
export XDG_DATA_HOME="$WORK/data"

# Captures until the frame has not changed for 0.8 s (longer than a key's hold without
# repeats) and prints it.
settled() {
    local previous current
    previous=$(capture)
    for _ in $(seq 100); do
        sleep 0.8
        current=$(capture)
        if [ "$current" = "$previous" ]; then
            printf '%s\n' "$current"
            return 0
        fi
        previous=$current
    done
    fail "the view never came to rest"
}
keys_raw() { tm send-keys -H "$@"; }

start_game 80 24 --silent
wait_for 'frame_is 80 24' || fail "no frame appeared"
tm send-keys Space  # the cursor starts on "New Game"
start=$(settled)
[ "$start" = "$(start_view 80 24)" ] || fail "the new game does not show the start view"

# Nothing moves by itself.
sleep 1
[ "$(capture)" = "$start" ] || fail "the view changed without input"

# W pressed ten times 0.1 s apart, as a held key's auto-repeat arrives: the view moves
# while they arrive and comes to rest after the last one.
for _ in $(seq 10); do tm send-keys w; sleep 0.1; done
walked=$(settled)
[ "$walked" != "$start" ] || fail "W did not move the view"

# One arrow key press turns the view while it counts as held.
tm send-keys Right
turned=$(settled)
[ "$turned" != "$walked" ] || fail "the right arrow did not turn the view"
tm send-keys Up
tilted=$(settled)
[ "$tilted" != "$turned" ] || fail "the up arrow did not tilt the view"

# A kitty press with an explicit event type is held until its release arrives: the view
# keeps turning well past the hold of a plain key.
keys_raw 1b 5b 31 3b 31 3a 31 43  # ESC [ 1 ; 1 : 1 C  right arrow pressed
sleep 1.5
a=$(capture)
sleep 0.4
[ "$(capture)" != "$a" ] || fail "a kitty key without its release stopped counting"
keys_raw 1b 5b 31 3b 31 3a 33 43  # ESC [ 1 ; 1 : 3 C  released
released=$(settled)

# Focus out: keys are ignored; focus in and the next key counts again.
keys_raw 1b 5b 4f  # ESC [ O
sleep 0.3
for _ in $(seq 5); do tm send-keys w; sleep 0.1; done
sleep 1
[ "$(capture)" = "$released" ] || fail "keys counted while the terminal had no focus"
keys_raw 1b 5b 49  # ESC [ I
for _ in $(seq 5); do tm send-keys Left; sleep 0.1; done
[ "$(settled)" != "$released" ] || fail "keys did not count again after focus came back"

# A click captures the mouse (motion reports on) and pointer motion turns the view.
keys_raw 1b 5b 3c 30 3b 31 30 3b 31 30 4d  # ESC [ < 0 ; 10 ; 10 M   primary button down
keys_raw 1b 5b 3c 30 3b 31 30 3b 31 30 6d  # ESC [ < 0 ; 10 ; 10 m   and up
wait_for "grep -q $'\\e\\[?1003h' '$WORK/raw'" 30 || fail "the click did not turn on motion reports"
before_look=$(settled)
keys_raw 1b 5b 3c 33 35 3b 31 30 3b 31 30 4d  # motion to column 10
keys_raw 1b 5b 3c 33 35 3b 33 30 3b 31 30 4d  # motion to column 30
[ "$(settled)" != "$before_look" ] || fail "pointer motion did not turn the captured view"

tm send-keys C-c
expect_clean_exit 0
# The terminal's input reports were switched off again on the way out.
grep -q $'\e\[<u' "$WORK/raw" || fail "the kitty flags were not popped"
grep -q $'\e\[?1004l' "$WORK/raw" || fail "focus reports were not switched off"
grep -q $'\e\[?1003l' "$WORK/raw" || fail "motion reports were not switched off"
echo PASS
