#pragma once
#include <cstdint>

#include "console/tmux_frame.h"

// The frames' way out: a writer thread writes one finished frame while the main thread
// updates, renders and encodes the next into the other of two output buffers. Frames go
// out whole, one write call each, in the order they were sent; the main thread waits only
// when the writer still holds the buffer it needs next, so at most one finished frame
// waits. Without a thread (it could not be started) each frame is written when sent.

struct FrameOutput {
    uint8_t bytes[kTmuxFrameOutputCapacity];
    uint32_t length;
};

// Writes all of a frame; false when it could not.
using FrameSink = bool (*)(const uint8_t* bytes, uint32_t count);

// Starts the writer thread for frames to sink. Main thread; once before the first frame.
void start_frame_writer(FrameSink sink);

// The buffer for the next frame, once the writer has let go of it. Main thread.
FrameOutput& claim_frame_output();

// Hands the claimed buffer to the writer. False once any frame failed to write (the
// game then ends, as it does when a write fails); frames after a failed one are dropped.
bool send_frame_output();

// Waits until every frame sent is written and stops the thread. False when a frame
// failed. Main thread; before the console is given back.
bool stop_frame_writer();
