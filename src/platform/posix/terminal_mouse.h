#pragma once
// The terminal's mouse reports as the game's mouse records, with the rules that make them
// mean the same in every terminal:
// - The primary button goes down only with a press report and up only with a release
//   report. Motion reports carry whatever button bits the terminal likes (urxvt reports
//   motion with no button as motion "with the left button"), so they never start or end
//   a press; a motion record carries the button as the press and release reports left it.
// - Movement is counted in screen pixels: reports in pixels as they are, reports in cells
//   scaled by the cell's size in pixels. That size comes from the tty, else from the
//   terminal's answer to the text area query divided by its cells, else 8 x 16, so that a
//   hand movement turns the view the same in every terminal.
// Pure: no OS calls, for the unit tests.
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/terminal_input.h"

constexpr int32_t kFallbackCellWidth = 8;  // pixels, when nothing says better
constexpr int32_t kFallbackCellHeight = 16;

struct CellPixels {
    int32_t width;
    int32_t height;
};

// What the tty says of its size (TIOCGWINSZ): cells and, where the terminal fills them in,
// pixels (0 when it does not).
struct TtySize {
    int32_t columns;
    int32_t rows;
    int32_t pixel_width;
    int32_t pixel_height;
};

// The cell size learned from the terminal's text area answer (CSI 4 ; h ; w t) divided by
// its cells at the time; 0 x 0 until one came.
CellPixels cell_pixels_from_text_area(const TtySize& tty, int32_t text_width, int32_t text_height);

// The cell size to scale cell reports with: each side from the tty when it gives one, else
// from the text area answer, else the fallback.
CellPixels choose_cell_pixels(const TtySize& tty, const CellPixels& answered);

// The mouse as the reports have shown it. One per terminal backend (tests keep their own);
// main thread only.
struct TerminalMouse {
    bool left_held;      // a press report came and no release report since
    bool pointer_known;  // last_x, last_y hold the previous report's position
    int32_t last_x;
    int32_t last_y;
    int32_t motion_dx;  // movement in pixels since the movement was last taken
    int32_t motion_dy;
};

// Reads one mouse report. With track_motion the movement since the previous report is
// added, scaled by scale (1 x 1 for pixel reports). True when the report gives the game a
// record (filled in): presses and releases of the primary button, motion and the wheel;
// other buttons give none.
bool read_mouse_report(TerminalMouse& mouse, const TerminalEvent& event, bool track_motion, const CellPixels& scale,
                       InputRecord* record);

// Movement is counted afresh from the next report (the capture engaged or was given back).
void restart_mouse_motion(TerminalMouse& mouse);

// Focus went elsewhere: a release will be reported there, not here.
void forget_mouse_button(TerminalMouse& mouse);

// The arrow keys stand in for the pointer where it cannot be held: they turn and tilt the
// view at 1000 pixels a second (2.5 rad/s at the look's 0.0025 rad a pixel), measured by
// the clock between two readings so that the rate does not depend on the frame rate. A
// reading counts at most one sub-step's time (40 ms), so a key still held from a menu
// does not jerk the view when play resumes; a tap, held for a sub-step or a few, still
// turns a little.
constexpr int32_t kArrowPixelsPerSecond = 1000;
constexpr int64_t kArrowLongestStepMs = 40;

struct ArrowTurn {
    bool timed;  // last_ms holds the previous reading
    int64_t last_ms;
};

// Directions held: -1, 0 or 1 (right and down positive).
struct ArrowKeys {
    int32_t horizontal;
    int32_t vertical;
};

struct ArrowPixels {
    int32_t dx;
    int32_t dy;
};

// The turn since the previous reading for the arrows held now.
ArrowPixels arrow_turn_pixels(ArrowTurn& turn, const ArrowKeys& held, int64_t now_ms);
