#!/usr/bin/env python3
"""The game gives automatic wrapping back as the terminal reports it at start.

A stand-in terminal (a pseudo-terminal driven from here) answers the game's wrapping
mode request with "on", "off" or not at all, and the closing sequences must set
wrapping accordingly ("on" when the terminal does not say)."""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

GAME = os.environ["GAME"]
QUERY = b"\x1b[?7$p"
DEVICE_ATTRIBUTES = b"\x1b[?1;2c"


def frame_drawn(output):
    """More than a whole 80 x 24 frame of bytes after the screen was set up."""
    start = output.find(b"\x1b[?1049h")
    return start >= 0 and len(output) - start > 80 * 24 * 2


def run(answer, options):
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(GAME, [GAME] + options)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    output = b""
    answered = False
    frames_seen_at = None
    deadline = time.monotonic() + 20
    status = None
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.01)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            output += chunk
        if not answered and QUERY in output:
            os.write(fd, answer + DEVICE_ATTRIBUTES)
            answered = True
        if frames_seen_at is None and frame_drawn(output):
            frames_seen_at = time.monotonic()
            os.kill(pid, signal.SIGTERM)
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            # Collect what is still buffered in the terminal.
            while select.select([fd], [], [], 0.1)[0]:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
            break
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.exit(f"FAIL: the game did not end (answer {answer!r})")
    os.close(fd)
    return output, status


def main():
    cases = [
        (b"\x1b[?7;1$y", b"\x1b[?7h"),
        (b"\x1b[?7;2$y", b"\x1b[?7l"),
        (b"", b"\x1b[?7h"),  # no mode report: wrapping counts as on
    ]
    for answer, wrap in cases:
        # Escape mode sets wrapping before the reset; legacy mode leaves its screen in one go.
        for options, closing in (([], wrap + b"\x1b[0m\x1b[?1049l"),
                                 (["--legacy"], b"\x1b[0m" + wrap + b"\x1b[?1049l")):
            output, status = run(answer, options)
            if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
                sys.exit(f"FAIL: answer {answer!r} {options}: status {status}")
            if not frame_drawn(output):
                sys.exit(f"FAIL: answer {answer!r} {options}: no frame")
            if closing not in output[-200:]:
                sys.exit(f"FAIL: answer {answer!r} {options}: closing sequences {output[-60:]!r}")
    print("PASS")


main()
