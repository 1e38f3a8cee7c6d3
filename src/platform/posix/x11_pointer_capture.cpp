/*
 * Turns pointer movement into offsets by reading how far the pointer strayed from a window's
 * centre and warping it back there. Engaging stores the area, centre and old position in
 * X11Capture; tracking and button reading rely on them and do nothing until engaged is set. Both
 * releases and a failed reading end in let_go.
 */
#include "platform/posix/x11_pointer_capture.h"

namespace {

bool same_area(const WindowRect& a, const WindowRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Right and bottom are exclusive: an area from 0 to 100 holds 0 to 99.
bool inside(const WindowRect& area, int32_t x, int32_t y) {
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Ungrabs first, since a confining grab would keep the warp inside the window. engaged falls last,
// so a signal between the steps still finds a capture to release.
void let_go(X11Capture& capture, const X11PointerCalls& calls) {
    calls.ungrab();
    calls.warp(capture.saved_x, capture.saved_y);
    capture.left_held = false;
    capture.engaged = 0;
}

}  // namespace

bool engage_x11_capture(X11Capture& capture, const X11PointerCalls& calls) {
    if (capture.engaged) return false;
    WindowRect area{};
    int32_t x = 0;
    int32_t y = 0;
    bool left_down = false;
    if (!calls.window_area(&area) || area.right <= area.left || area.bottom <= area.top) return false;
    if (!calls.pointer(&x, &y, &left_down) || !inside(area, x, y)) return false;
    if (!calls.grab()) return false;
    capture.area = area;
    // Left 100 and right 301 give 100 + 201 / 2 = 200.
    capture.centre_x = area.left + (area.right - area.left) / 2;
    capture.centre_y = area.top + (area.bottom - area.top) / 2;
    capture.saved_x = x;
    capture.saved_y = y;
    capture.left_held = left_down;
    // Without this warp the first reading would report the pointer's distance from the centre as
    // movement.
    calls.warp(capture.centre_x, capture.centre_y);
    capture.engaged = 1;
    return true;
}

void release_x11_capture(X11Capture& capture, const X11PointerCalls& calls) {
    if (!capture.engaged) return;
    let_go(capture, calls);
}

bool track_x11_capture(X11Capture& capture, const X11PointerCalls& calls, int32_t* dx, int32_t* dy) {
    *dx = 0;
    *dy = 0;
    if (!capture.engaged) return false;
    WindowRect area{};
    int32_t x = 0;
    int32_t y = 0;
    bool left_down = false;
    // The stored centre holds only for an unchanged area, so a shift of one pixel already ends the
    // capture.
    if (!calls.window_area(&area) || !same_area(area, capture.area) || !calls.pointer(&x, &y, &left_down)) {
        let_go(capture, calls);
        return false;
    }
    *dx = x - capture.centre_x;
    *dy = y - capture.centre_y;
    // With the centre at 200, a pointer at 207 gives 7; unless warped back, the next reading would
    // count those 7 again.
    if (*dx != 0 || *dy != 0) calls.warp(capture.centre_x, capture.centre_y);
    return true;
}

X11ButtonEvent next_x11_button_event(X11Capture& capture, const X11PointerCalls& calls) {
    if (!capture.engaged) return kX11NoButtonEvent;
    int event = calls.next_button_event();
    if (event == kX11ButtonPress) {
        capture.left_held = true;
        return kX11ButtonPress;
    }
    if (event == kX11ButtonRelease) {
        capture.left_held = false;
        return kX11ButtonRelease;
    }
    return kX11NoButtonEvent;
}

void release_x11_capture_from_signal(X11Capture& capture, const X11PointerCalls& calls) {
    if (!capture.engaged || !calls.idle()) return;
    let_go(capture, calls);
}
