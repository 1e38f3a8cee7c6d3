/*
 * Turns parsed mouse reports into game records while summing pointer movement in pixels, and turns
 * held arrow keys into the same unit. The caller owns the TerminalMouse and ArrowTurn state that
 * carries over between calls. choose_cell_pixels supplies the scale for cell reports; after a gap
 * in tracking, restart_mouse_motion keeps the jump in position out of the sum.
 */
#include "platform/posix/terminal_mouse.h"

namespace {

int32_t one_side(int32_t from_tty, int32_t answered, int32_t fallback) {
    if (from_tty > 0) return from_tty;
    return answered > 0 ? answered : fallback;
}

int32_t per_cell(int32_t pixels, int32_t cells) { return (pixels > 0 && cells > 0) ? pixels / cells : 0; }

void note_motion(TerminalMouse& mouse, const TerminalEvent& event, bool track_motion, const CellPixels& scale) {
    if (!track_motion) return;
    // The first report after a restart just sets the position. With 8 x 16 cells, going from
    // column 10 to 13 adds 24 pixels.
    if (mouse.pointer_known) {
        mouse.motion_dx += (event.x - mouse.last_x) * scale.width;
        mouse.motion_dy += (event.y - mouse.last_y) * scale.height;
    }
    mouse.pointer_known = true;
    mouse.last_x = event.x;
    mouse.last_y = event.y;
}

}  // namespace

CellPixels cell_pixels_from_text_area(const TtySize& tty, int32_t text_width, int32_t text_height) {
    return {per_cell(text_width, tty.columns), per_cell(text_height, tty.rows)};
}

CellPixels choose_cell_pixels(const TtySize& tty, const CellPixels& answered) {
    return {one_side(per_cell(tty.pixel_width, tty.columns), answered.width, kFallbackCellWidth),
            one_side(per_cell(tty.pixel_height, tty.rows), answered.height, kFallbackCellHeight)};
}

bool read_mouse_report(TerminalMouse& mouse, const TerminalEvent& event, bool track_motion, const CellPixels& scale,
                       InputRecord* record) {
    // Runs before the button test, so a report that yields no record still updates the position.
    note_motion(mouse, event, track_motion, scale);
    *record = {};
    record->kind = kInputMouse;
    if (event.wheel) {
        record->event_flags = kMouseWheeled;
    } else if (event.motion) {
        record->event_flags = kMouseMoved;
    } else if (event.button == kMouseLeft) {
        mouse.left_held = event.button_down;
    } else {
        return false;  // other buttons mean nothing to the game
    }
    record->button_state = mouse.left_held ? kMouseLeftButton : 0;
    return true;
}

void restart_mouse_motion(TerminalMouse& mouse) {
    mouse.pointer_known = false;
    mouse.motion_dx = 0;
    mouse.motion_dy = 0;
}

void forget_mouse_button(TerminalMouse& mouse) { mouse.left_held = false; }

ArrowPixels arrow_turn_pixels(ArrowTurn& turn, const ArrowKeys& held, int64_t now_ms) {
    // With no earlier reading a full step counts, so a first tap turns 40 pixels.
    int64_t elapsed = turn.timed ? now_ms - turn.last_ms : kArrowLongestStepMs;
    if (elapsed < 0) elapsed = 0;
    if (elapsed > kArrowLongestStepMs) elapsed = kArrowLongestStepMs;
    turn.timed = true;
    turn.last_ms = now_ms;
    auto pixels = static_cast<int32_t>(elapsed * kArrowPixelsPerSecond / 1000);
    return {held.horizontal * pixels, held.vertical * pixels};
}
