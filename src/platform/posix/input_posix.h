#pragma once
#include <cstdint>

#include "platform/platform.h"

// What the terminal console needs of the terminal input backend from inside its signal
// handlers: switching the input reports off before the terminal is given back (a stop
// or a fatal signal) and on again after a continue. Both only write; async-signal-safe.
void stop_input_reports_from_signal();
void resume_input_reports_from_signal();

// What the display mode needs of the terminal input backend: the terminal as a window,
// its answers to the window size queries, and its queued input.
WindowHandle terminal_window_handle();

// The terminal's answers in pixels: the first size report (the text area), the second
// (the whole terminal window, where the terminal tells it; else the text area again) and
// the screen.
struct TerminalPixelSizes {
    int32_t text_width;
    int32_t text_height;
    int32_t window_width;
    int32_t window_height;
    int32_t screen_width;
    int32_t screen_height;
};

// Sends the text area, window and screen size queries followed by the device attributes
// request, and reads the terminal until the attributes answer or the time-out; input read
// meanwhile is queued as usual. True if the text area and the screen were answered.
bool query_terminal_pixel_sizes(uint32_t timeout_milliseconds, TerminalPixelSizes* sizes);

// The last focus report waiting in the queue reports focus lost.
bool queued_focus_lost();

// Drops every queued input record.
void discard_queued_input();
