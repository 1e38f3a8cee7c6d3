#!/usr/bin/env bash
# Sound through the real ALSA path: the test's own ALSA configuration (a private
# ~/.asoundrc) makes the default device a file sink whose file is a named pipe, drained at
# a sound card's rate into a capture file. The game runs in tmux: in the menu its stream
# must be the probe's music exactly, walking must add footstep bursts, both volumes at 0
# in the settings must give silence, and "Yes" on "Exit game?" must end the process
# promptly with the audio thread running (the time is printed, not asserted).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/audio_sink.sh"
trap 'kill "$SINK_PID" 2>/dev/null || true; cleanup' EXIT

times() { local n=$1; shift; for _ in $(seq "$n"); do key "$@"; done; }

start_game 80 24
wait_for 'screen_has "> New Game"' || fail "the main menu did not appear"
wait_played 0 4 60

menu_end=$(captured)
key Space
wait_for 'screen_has "1000 m"' || fail "Space did not start a new game"
wait_played "$menu_end" 1 30

# Forwards, back and forwards again, 1.5 s each: a few metres each way even where a wall
# stops the walk early, and a footstep every 1.4 m.
walk_start=$(captured)
for code in 119 115 119; do
    press "$code"
    sleep 1.5
    release "$code"
done
wait_played "$(captured)" 2 30

key Escape
wait_for 'screen_has "> Continue"' || fail "Esc did not open the menu"
key s; key s
key Space
wait_for 'screen_has "> Music [==========] On"' || fail "the settings screen did not open on Music"
settings_start=$(captured)
times 10 a
wait_for 'screen_has "Music [----------] On"' || fail "A did not bring the music to 0"
key s
times 10 a
wait_for 'screen_has "> Sound [----------] On"' || fail "A did not bring the sound to 0"
silence_start=$(captured)
wait_played "$silence_start" 3 30

key s; key s
key Space
wait_for 'screen_has "> Settings"' || fail "Back did not return to the main menu"
key s
key Space
wait_for 'screen_has "Exit game?"' || fail "Exit did not ask"
key w
wait_for 'screen_has "> Yes"' || fail "the cursor did not reach Yes"
pid=$(game_pid)
quit_from=$(date +%s%N)
press 32
wait_for "! kill -0 $pid 2>/dev/null" 30 || fail "the game did not end after Yes"
quit_ms=$(( ($(date +%s%N) - quit_from) / 1000000 ))
release 32
expect_clean_exit 0
echo "quit: the process ended ${quit_ms} ms after the key was sent (load $(cut -d' ' -f1 /proc/loadavg))"

check_capture "$menu_end" "$walk_start" "$settings_start" "$silence_start"

# "--silent": no audio thread, so the device is never opened (a plain file sink would be
# created on opening). The audio thread would have opened it before the first frame.
stop_server
rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after"
sed -i "s|file \".*\"|file \"$WORK/silent.raw\"|" "$HOME/.asoundrc"
start_game 80 24 --silent
wait_for 'screen_has "> Continue"' || fail "the main menu did not appear with --silent"
expect_more_frames "with --silent"
[ ! -e "$WORK/silent.raw" ] || fail "--silent opened the audio device"
tm send-keys C-c
expect_clean_exit 0
echo "PASS"
