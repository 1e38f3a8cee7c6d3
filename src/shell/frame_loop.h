#pragma once
#include <cstdint>

#include "console/cell_frame.h"
#include "core/game.h"
#include "platform/platform.h"

constexpr int32_t kMinFrameWidth = 20;
constexpr int32_t kMinFrameHeight = 6;
// Each iteration lasts at least this long: about 30 frames a second.
constexpr float kFrameBudgetMilliseconds = 33.0f;
// How long an iteration waits while the window is too small to draw in.
constexpr uint32_t kIdleSleepMilliseconds = 60;

// The frame size for a visible window: clamped to the largest frame; drawable is false
// below the smallest frame, when nothing is drawn.
struct FrameSize {
    int32_t width;
    int32_t height;
    bool drawable;
};
FrameSize frame_size_for_window(const ConsoleWindow& window);

// Said in the middle of a window too small for a frame: the longest that fits, or none.
constexpr const char* kTooSmallNotes[] = {"Window too small", "Too small"};
// Fills the grid (width x height cells, within the largest frame) with blanks and the note
// centred on the middle row.
void draw_too_small_note(CellGrid& grid, int32_t width, int32_t height);

// How long to sleep after an iteration that took elapsed_milliseconds so that it
// lasts the frame budget (0 when the budget is used up).
uint32_t pacing_sleep_milliseconds(float elapsed_milliseconds);

// One iteration after the update: reads the console's size, draws the frame into grid and
// presents it (nothing below the smallest size). False ends the loop.
bool draw_and_present(const Game& game, CellGrid& grid);

// Runs frames until quit_requested is set, the console size can no longer be read or a
// frame cannot be written.
void run_frame_loop(Game& game, CellGrid& grid);
