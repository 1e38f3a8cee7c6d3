#!/usr/bin/env bash
# Measures the frame loop of a running game: frames per second over ten seconds and the
# bytes each frame writes, from the program's own write calls (strace) while it runs in
# a detached 80 x 24 tmux pane.
#   scripts/measure-frames.sh build/native/glimmerholt [--legacy]
#   scripts/measure-frames.sh --wine build/windows/glimmerholt.exe
# Under Wine the console output travels to the wine server in writev calls; the frames
# are the ones that carry escape sequences. Legacy frames under Wine are console calls
# without bytes to count, so measure escape mode there.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=10
if [ "${1:-}" = --wine ]; then
    shift
    export GAME=wine WINEDEBUG=-all
    trace=(strace -f -s 8 -e trace=writev)
    frame_pattern='iov_base="\\33\['
else
    export GAME=$1
    shift
    trace=(strace -s 8 -e trace=write)
    frame_pattern='^write\(1, '
fi
source tests/e2e/lib.sh

start_game 80 24 "$@"
wait_for '[ "$(pane_flag alternate_on)" = 1 ] || [ -n "$(capture | tr -d " \n")" ]' 60 || fail "the game did not start"
sleep 1
timeout "$seconds" "${trace[@]}" -p "$(game_pid)" -o "$WORK/trace" >/dev/null 2>&1 || true
tm send-keys C-c

frames=$(grep -cE "$frame_pattern" "$WORK/trace" || true)
echo "frames in $seconds s: $frames ($(awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%.1f", f / s }') per second)"
echo "bytes per frame write (how many writes, bytes):"
# The size is write's third argument, or the length of writev's last buffer under Wine.
grep -E "$frame_pattern" "$WORK/trace" |
    sed -E -e 's/.*iov_len=([0-9]+)}\].*/\1/' -e 's/^write\(1, .*, ([0-9]+)\) +=.*/\1/' |
    sort -n | uniq -c | sort -rn | head -5
