#!/usr/bin/env python3
"""Plays the part of a sound card for the audio end-to-end test: reads a named pipe that
ALSA's file plugin writes the game's stream into, at the rate a card would play it
(22050 stereo frames of 16 bits a second), and appends what it read to a capture file.
The game's writes block once the pipe is full, so its audio thread runs at real time.

Usage: paced_sink.py FIFO CAPTURE
Ends when the writer closes the pipe (the game stopped its audio)."""
import os
import sys
import time

BYTES_PER_SECOND = 22050 * 4
CHUNK = 2048  # one buffer of 512 frames


def main():
    fifo, capture_path = sys.argv[1], sys.argv[2]
    with open(capture_path, "wb", buffering=0) as capture:
        source = os.open(fifo, os.O_RDONLY)  # blocks until the game opens the device
        started = time.monotonic()
        taken = 0
        while True:
            due = int((time.monotonic() - started) * BYTES_PER_SECOND)
            if taken >= due:
                time.sleep(0.005)
                continue
            data = os.read(source, min(due - taken, 16 * CHUNK))
            if not data:
                break
            capture.write(data)
            taken += len(data)
        os.close(source)


if __name__ == "__main__":
    main()
