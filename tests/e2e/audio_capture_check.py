#!/usr/bin/env python3
"""Checks the stream the game played into the audio end-to-end test's sink.

Usage: audio_capture_check.py CAPTURE REFERENCE MENU_END WALK_START SETTINGS_START SILENCE_START

CAPTURE is the raw 16-bit little-endian stereo stream the game played; REFERENCE is the
probe's music alone from a reset at full volume, at least as long as the stream up to
SETTINGS_START. The marks are byte positions of the capture at moments of the test: when
"New Game" was chosen, when walking began, when the settings screen opened (before any
volume changed) and when both volumes had been set to 0. Sound raised at a moment is heard
later in the stream than that moment's mark, never earlier.

Checks: up to MENU_END the stream is exactly the music (no sound events in the menu) and
after the fade-in it is clearly audible; effects (the stream minus the music) appear only
after WALK_START, with several separate footsteps whose onsets make the stream louder than
the music alone; from shortly after SILENCE_START to the end every sample is 0."""
import array
import math
import sys

FRAME_BYTES = 4
RATE = 22050
WINDOW = 512  # frames, one buffer
STEP_LEVEL = 1500  # a footstep's first buffer reaches this above the music
LATENCY_FRAMES = RATE * 3 // 2  # the sink's pipe and the device hold at most this


def samples(path, limit_frames=None):
    data = array.array("h")
    with open(path, "rb") as source:
        raw = source.read() if limit_frames is None else source.read(limit_frames * FRAME_BYTES)
    raw = raw[: len(raw) // FRAME_BYTES * FRAME_BYTES]
    data.frombytes(raw)
    if sys.byteorder != "little":
        data.byteswap()
    return data


def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def effects_peak(capture, reference, start):
    return max(abs(capture[i] - reference[i]) for i in range(2 * start, 2 * (start + WINDOW)))


def main():
    capture_path, reference_path = sys.argv[1], sys.argv[2]
    menu_end, walk_start, settings_start, silence_start = (int(v) // FRAME_BYTES for v in sys.argv[3:7])
    capture = samples(capture_path)
    frames = len(capture) // 2
    reference = samples(reference_path, settings_start)
    if frames < silence_start + 2 * RATE:
        fail(f"the capture holds {frames} frames, fewer than {silence_start + 2 * RATE}")
    if len(reference) < 2 * settings_start:
        fail("the reference is shorter than the stream up to the settings mark")

    # The menu: the music exactly, audible once faded in.
    menu = 2 * menu_end
    if capture[:menu] != reference[:menu]:
        first = next(i for i in range(menu) if capture[i] != reference[i])
        fail(f"the stream differs from the music alone in the menu at frame {first // 2}")
    music_rms = rms(capture[2 * 2 * RATE : 2 * 3 * RATE])
    print(f"menu: {menu // 2} frames equal to the music alone; RMS from 2 s to 3 s {music_rms:.0f}")
    if music_rms < 300:
        fail(f"no music after the fade-in (RMS {music_rms:.0f})")

    # The effects: what the stream holds beyond the music, buffer by buffer. A footstep's
    # first buffer stands far above its own echoes (at most 0.45 x 0.34 of it).
    peaks = [(start, effects_peak(capture, reference, start)) for start in range(0, settings_start - WINDOW, WINDOW)]
    heard = [start for start, peak in peaks if peak > 0]
    if heard and heard[0] < walk_start:
        fail(f"sound effects before walking began, from frame {heard[0]}")
    onsets = [peaks[i][0] for i in range(1, len(peaks)) if peaks[i][1] >= STEP_LEVEL > peaks[i - 1][1]]
    print(f"footsteps at frames {onsets} (walking from frame {walk_start})")
    if len(onsets) < 3:
        fail(f"{len(onsets)} footsteps while walking, expected at least 3")
    # Louder: over the footsteps' loudest moments the stream carries clearly more energy
    # than the music alone (a single moment may meet a quiet spot of the music or cancel).
    with_steps = 0.0
    music_alone = 0.0
    for onset in onsets:
        # Around the step's loudest frame (it may begin anywhere in its first buffer).
        loudest = max(range(2 * onset, 2 * (onset + 2 * WINDOW)), key=lambda i: abs(capture[i] - reference[i]))
        centre = loudest - loudest % 2
        span = slice(max(0, centre - WINDOW // 2), centre + WINDOW // 2)  # 256 frames
        print(f"  footstep at {onset}: RMS {rms(capture[span]):.0f}, the music alone {rms(reference[span]):.0f}")
        with_steps += rms(capture[span]) ** 2
        music_alone += rms(reference[span]) ** 2
    ratio = math.sqrt(with_steps / max(1.0, music_alone))
    print(f"footsteps: {ratio:.2f} times the music's RMS")
    if ratio < 1.1:
        fail(f"the footsteps are not louder than the music alone ({ratio:.2f} times its RMS)")

    # Both volumes at 0: nothing but zeros once the sink has played what came before.
    quiet_from = silence_start + LATENCY_FRAMES
    loudest = max((abs(v) for v in capture[2 * quiet_from :]), default=0)
    print(f"silence: frames {quiet_from}..{frames} peak {loudest}")
    if frames - quiet_from < RATE // 2:
        fail("too little of the stream after the volumes were set to 0")
    if loudest != 0:
        fail(f"sound after both volumes were set to 0 (peak {loudest})")
    print("stream checked")


if __name__ == "__main__":
    main()
