#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "platform/terminal_reply.h"

// What the terminal console needs of the terminal input backend from inside its signal
// handlers: switching the input reports off before the terminal is given back (a stop
// or a fatal signal) and on again after a continue. Both only write; async-signal-safe.
void stop_input_reports_from_signal();
void resume_input_reports_from_signal();

// What the display mode needs of the terminal input backend: the terminal as a window,
// its answers to the window size queries, and its queued input.
WindowHandle terminal_window_handle();

// Sends the text area, window and screen size queries followed by the device attributes
// request, and reads the terminal until the attributes answer or the time-out; input read
// meanwhile is queued as usual. True if the text area and the screen were answered.
bool query_terminal_pixel_sizes(uint32_t timeout_milliseconds, TerminalPixelSizes* sizes);

// The last focus report waiting in the queue reports focus lost.
bool queued_focus_lost();

// Drops every queued input record.
void discard_queued_input();
