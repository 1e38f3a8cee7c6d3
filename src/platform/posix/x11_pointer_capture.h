#pragma once
// The captured pointer on an X11 desktop, as the Windows build captures the cursor: while
// engaged, the pointer is grabbed to the terminal's window (kept inside it, shown as an
// empty cursor, its button events delivered to the game instead of the terminal) and put
// back to the window's centre after every reading, so that the view turns without end.
// Released, the pointer is free, visible again and back where it was when the capture
// engaged. The X calls come through a table, so that tests can script the server; the
// table of the real server is in x11_key_poll.h. Main thread only, except the release from
// a signal handler, which only runs while the main thread is outside the X calls.
#include <csignal>
#include <cstdint>

#include "platform/platform.h"

// The X server's side of the capture, in root-window pixels.
struct X11PointerCalls {
    // The terminal window's area on the screen; false when it cannot be read (gone).
    bool (*window_area)(WindowRect* area);
    // Where the pointer is and whether the primary button is down.
    bool (*pointer)(int32_t* x, int32_t* y, bool* left_down);
    // Grabs the pointer for the terminal's window: confined to it, cursor empty, button
    // presses and releases reported to the game. False when the server refuses.
    bool (*grab)();
    // Ends the grab; the pointer is free and its cursor the window's own again.
    void (*ungrab)();
    void (*warp)(int32_t x, int32_t y);
    // The next primary-button event of the grab: 1 press, 2 release, 0 none left.
    int (*next_button_event)();
    // The main thread is not inside any call on the connection (for a signal handler).
    bool (*idle)();
};

enum X11ButtonEvent : int { kX11NoButtonEvent = 0, kX11ButtonPress = 1, kX11ButtonRelease = 2 };

struct X11Capture {
    volatile sig_atomic_t engaged;  // read and cleared by the signal release too
    bool left_held;              // from the grab's button events
    WindowRect area;             // the window's area when the capture engaged
    int32_t centre_x;
    int32_t centre_y;
    int32_t saved_x;  // the pointer when the capture engaged
    int32_t saved_y;
};

// Engages on the terminal's window when the pointer is inside it; true only if the grab
// holds. The primary button reads as the server has it at that moment.
bool engage_x11_capture(X11Capture& capture, const X11PointerCalls& calls);

// Ungrabs and puts the pointer back where it was; nothing when not engaged.
void release_x11_capture(X11Capture& capture, const X11PointerCalls& calls);

// The pointer's offset from the centre since the last reading, pointer recentred. Releases
// (and gives false) when the window moved, changed size or went away, or when the server
// no longer answers. True when engaged, also with a zero offset.
bool track_x11_capture(X11Capture& capture, const X11PointerCalls& calls, int32_t* dx, int32_t* dy);

// The next primary-button event of the grab, with the held button kept up to date.
X11ButtonEvent next_x11_button_event(X11Capture& capture, const X11PointerCalls& calls);

// From a signal handler: releases unless the main thread is inside a call on the
// connection (the server then ends the grab itself when the process ends, leaving the
// pointer free and visible where it is).
void release_x11_capture_from_signal(X11Capture& capture, const X11PointerCalls& calls);
