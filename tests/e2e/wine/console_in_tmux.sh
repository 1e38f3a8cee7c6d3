#!/usr/bin/env bash
# The Windows build in Wine's console started from a terminal (tmux).
# Legacy mode: Wine draws the game's own screen buffer into the terminal, so the frame
# must fill the pane in 16 colours. Without "--legacy" the same: Wine 8's console accepts
# the escape output mode but garbles the text that follows a 24-bit colour sequence, which
# the game's check of the console notices before it chooses escape output. The legacy run
# is recorded with --record and its journal replayed with --timedemo to the state saved at
# exit. Both modes end on Ctrl+C with exit code 0,
# a visible cursor and the terminal settings found at start. "--help" and "Console
# required." (standard input from a file) reach the terminal with exit codes 0 and 2.
EXE=${EXE:?path of glimmerholt.exe}
PROBE_EXE=${PROBE_EXE:?path of glimmerholt-probe.exe}
GAME=${WINE:-wine}
export WINEDEBUG=-all
PROBE=$PROBE_EXE
source "$(dirname "$0")/../lib.sh"
# The expected frame comes from the Windows probe, run through Wine as well.
printf '#!/bin/sh\nexec %q %q "$@"\n' "$GAME" "$PROBE_EXE" >"$WORK/probe"
chmod +x "$WORK/probe"
PROBE=$WORK/probe
# The start screen offers "Continue" when Wine's APPDATA holds a saved game (Wine sets
# APPDATA itself): start without one.
appdata=$("$GAME" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
[ -n "$appdata" ] && rm -rf "$(winepath -u "$appdata" 2>/dev/null)/Glimmerholt"

start_game 80 24 "$EXE" --legacy --record "$(winepath -w "$WORK/wine.journal")"
wait_for 'shows_start_view 80 24' 60 || fail "no legacy frame appeared"
expect_full_frame 80 24
capture -e | grep -q $'\e\[9[0-7]m' || fail "no console colours in the legacy frame"
expect_more_frames "legacy"
tm send-keys C-c
expect_clean_exit 0 any-screen
stop_server

# The journal that run recorded replays in the timedemo to the settings it saved at exit.
save_file="$(winepath -u "$appdata")/Glimmerholt/save.dat"
[ -s "$WORK/wine.journal" ] && [ -s "$save_file" ] || fail "the recorded run left no journal or no save"
line=$("$GAME" "$EXE" --timedemo "$(winepath -w "$WORK/wine.journal")" | tr -d '\r') || fail "the timedemo failed: $line"
saved=$(fnv64 "$save_file")
[[ $line == *" state $saved cells "* ]] || fail "the timedemo's state is not the saved one ($saved): $line"

rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after"
start_game 80 24 "$EXE"
# Wine's console here accepts the escape output mode but does not interpret 24-bit colour:
# the game's check notices and draws the legacy frame, as with "--legacy".
wait_for 'shows_start_view 80 24' 60 || fail "no legacy frame appeared without --legacy"
capture -e | grep -q $'\e\[9[0-7]m' || fail "no console colours in the frame"
capture | grep -qF "[38;2" && fail "escape text in the frame"
game_running || fail "the game ended by itself"
tm send-keys C-c
expect_clean_exit 0 any-screen
stop_server

echo "not a console" >"$WORK/input"
cat >"$WORK/messages.sh" <<SCRIPT
"$GAME" "$EXE" --help; echo "help exit \$?"
"$GAME" "$EXE" <"$WORK/input"; echo "input exit \$?"
exec sleep 600
SCRIPT
tm -f /dev/null new-session -d -x 80 -y 24 "bash $WORK/messages.sh"
wait_for 'capture | grep -q "input exit"' 60 || fail "the messages did not appear"
expected=$'WASD move, Shift run, LMB attack, Tab shop, Esc menu.\n--legacy  --silent\n--record FILE   play and write everything the game reads to FILE\n--replay FILE   play FILE back in the console (Esc ends it)\n--timedemo FILE [--size WxH]   replay FILE at full speed and print the timings\nGlimmerholt '"${VERSION:?the version the build carries}"$'\nhelp exit 0\nConsole required.\ninput exit 2'
[ "$(capture | grep .)" = "$expected" ] || fail "wrong messages"
echo PASS
