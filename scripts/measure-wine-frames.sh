#!/usr/bin/env bash
# Frames a second of the Windows build in Wine's windowed console (legacy presenter) at a
# console size of our choosing, while the player walks and turns. Wine's windowed console
# draws from its own process, so the game's write calls say nothing about frames; instead
# the game records a journal (--record), which holds every frame's elapsed time and the
# keys held in it. Counted are the frames in which W was held, over the sum of their
# elapsed times (and, as a check, over the time the keys were held by the clock).
#   scripts/measure-wine-frames.sh [--size WxH] [--seconds N] build/windows/glimmerholt.exe
# Prints the load average, as the numbers depend on how busy the machine is.
set -euo pipefail
size=200x60
seconds=10
while [ $# -gt 0 ]; do
    case $1 in
        --size) size=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--size WxH] [--seconds N] GAME.exe" >&2; exit 2; }
GAME=$(realpath "$1")
width=${size%x*}
height=${size#*x}
HERE=$(cd "$(dirname "$0")/../tests/e2e/wine" && pwd)
source "$HERE/windowed_console.sh"
source "$HERE/settings_file.sh"
wine_run_begin frames Xvfb xdotool import convert wine winepath python3
export WINEPREFIX=$WORK/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

# Room for the console window at 8 x 16 pixels a cell.
WINE_SCREEN=$((width * 8 + 100))x$((height * 16 + 100))x24 start_wine_display 10
cells=$(printf '0x%04x%04x' "$height" "$width")
wine reg add 'HKCU\Console' /v ScreenBufferSize /t REG_DWORD /d "$cells" /f >/dev/null 2>&1
wine reg add 'HKCU\Console' /v WindowSize /t REG_DWORD /d "$cells" /f >/dev/null 2>&1
find_save_file
write_settings_file "$SAVE" 10 10 0 0  # silent, at the console's own size
journal_unix=$WORK/run.journal
journal=$(winepath -w "$journal_unix" 2>/dev/null)

start_console_game --legacy --silent --record "$journal"
# The main menu is drawn once the screen holds more than the black of an empty console.
colours() {
    import -window root "$WORK/shot.png" 2>/dev/null || return 1
    convert "$WORK/shot.png" -format %c histogram:info:- | awk '$1 + 0 > 500' | wc -l
}
wait_for '[ "$(colours)" -ge 5 ]' 60 || fail "the game's first frames did not appear"
xdotool key --window "$window" space  # New Game, the menu's only choice without a save
wait_for '[ -s "$journal_unix" ]' 30 || fail "no journal was written"

start=$(date +%s.%N)
xdotool keydown w keydown Right
# The walk itself: held keys, so a wait of the measured length is the point here.
sleep "$seconds"
xdotool keyup Right keyup w
held=$(echo "$(date +%s.%N) - $start" | bc)
xdotool key --window "$window" ctrl+c
wait_for '[ -s "$WORK/rc" ]' 30 || fail "the game did not end on Ctrl+C"
load=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$journal_unix" "$held" "$load" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
fixed = {1: 6, 2: 4, 3: 17, 4: 5, 5: 3, 6: 1, 7: 1, 8: 2, 9: 3, 10: 2, 11: 0, 12: 9, 13: 1, 14: 4, 15: 4, 16: 1, 17: 0}
width, height = struct.unpack_from("<ii", data, 20)
offset = 32
frames = []  # [elapsed seconds, keys down]
while offset + 16 <= len(data):
    kind, size, count, _ = struct.unpack_from("<IIII", data, offset)
    payload = data[offset + 16: offset + 16 + size]
    offset += 16 + size
    if kind != 1:
        continue
    at = 0
    while at < len(payload):
        tag = payload[at]
        body = payload[at + 1:]
        length = fixed[tag]
        if tag == 5:
            length += struct.unpack_from("<H", body, 1)[0] * 16
        if tag == 8:
            length += struct.unpack_from("<H", body, 0)[0]
            if frames:
                frames[-1][1] |= set(body[2:length])
        if tag == 2:
            frames.append([struct.unpack_from("<f", body, 0)[0], set()])
        at += 1 + length
walking = [f for f in frames if 0x57 in f[1]]
if not walking:
    sys.exit("no frame with W held in the journal")
total = sum(f[0] for f in walking)
held = float(sys.argv[2])
print(f"console {width}x{height}: {len(walking)} frames with W held, {total:.2f} s of frame time: "
      f"{len(walking) / total:.1f} frames a second ({len(walking) / held:.1f} over {held:.2f} s by the clock); "
      f"load average {sys.argv[3]}")
PY
