#!/usr/bin/env bash
# A sound device that stops taking data must not hold up the exit. The default ALSA
# device is a file sink into a named pipe (audio_sink.sh); once the game plays, the
# pipe's reader is stopped, so the pipe fills and the audio thread's write blocks in the
# kernel for good. SIGTERM must then still end the game promptly: exit code 0, the save
# written, the terminal given back.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/audio_sink.sh"
trap 'kill -CONT "$SINK_PID" 2>/dev/null || true; kill "$SINK_PID" 2>/dev/null || true; cleanup' EXIT

# Bytes waiting in the pipe and the pipe's capacity, read through a reader of our own
# that takes nothing out.
pipe_fill() {
    python3 - "$FIFO" <<'PY'
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
waiting = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
print(waiting, fcntl.fcntl(fd, 1032))  # F_GETPIPE_SZ
PY
}
# The pipe is as good as full: the kernel fills it page by page, so a writer can be held
# up with a few KiB still free.
pipe_nearly_full() { local fill; fill=$(pipe_fill); [ "${fill% *}" -ge $(( ${fill#* } - 8192 )) ]; }

# A thread of the game sits in write(2) on the pipe (the syscall number and first argument
# in /proc, where the kernel lets us read them).
writer_blocked() {
    local pid=$1 fd task
    fd=$(for link in /proc/"$pid"/fd/*; do [ "$(readlink "$link")" = "$FIFO" ] && basename "$link"; done | head -n 1)
    [ -n "$fd" ] || return 1
    for task in /proc/"$pid"/task/*; do
        [ "$(cut -d' ' -f1-2 "$task/syscall" 2>/dev/null)" = "1 $(printf '0x%x' "$fd")" ] && return 0
    done
    return 1
}

start_game 80 24
wait_for 'screen_has "> New Game"' || fail "the main menu did not appear"
wait_played 0 1 60
pid=$(game_pid)

# With the reader stopped, a writer that sits in write(2) stays there for good.
kill -STOP "$SINK_PID"
wait_for pipe_nearly_full 30 || fail "the pipe did not fill once its reader stopped ($(pipe_fill))"
if [ -r "/proc/$pid/task/$pid/syscall" ]; then
    wait_for "writer_blocked $pid" 30 || fail "no thread of the game is blocked writing to the device"
    echo "a thread of the game is blocked in write(2) on the full pipe ($(pipe_fill))"
fi

stopped_from=$(date +%s%N)
kill -TERM "$pid"
wait_for "! kill -0 $pid 2>/dev/null" 2 ||
    fail "the game was still running 2 s after SIGTERM with the device stalled"
stop_ms=$(( ($(date +%s%N) - stopped_from) / 1000000 ))
expect_clean_exit 0
[ "$(stat -c %s "$XDG_DATA_HOME/Glimmerholt/save.dat" 2>/dev/null)" = 12 ] || fail "the settings were not saved"
echo "SIGTERM with the device stalled: the game ended after ${stop_ms} ms (load $(cut -d' ' -f1 /proc/loadavg))"
echo "PASS"
