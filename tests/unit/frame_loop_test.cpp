/*
 * Checks how a console window's size becomes a frame size, what is drawn when that size is too
 * small to play in, and how long the loop sleeps after a frame. Two tests are plain tables; the
 * one between them draws into the shared grid and reads its cells back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/cell_frame.h"
#include "shell/frame_loop.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

TEST(FrameSizeForWindow, ClampsToTheLargestFrameAndIdlesBelowTheSmallest) {
    struct Case {
        ConsoleWindow window;
        FrameSize expected;
    };
    // Both limits must hold: 19 columns fail despite 40 rows, 5 rows fail despite 80 columns. A
    // failing size is still reported as it is, not raised to 20 x 6.
    const Case cases[] = {
        {{0, 0, 80, 24}, {80, 24, true}},    {{0, 0, 20, 6}, {20, 6, true}},
        {{0, 0, 19, 40}, {19, 40, false}},   {{0, 0, 80, 5}, {80, 5, false}},
        {{3, 7, 600, 200}, {512, 160, true}}, {{0, 0, 512, 160}, {512, 160, true}},
        {{0, 0, 0, 0}, {0, 0, false}},
    };
    for (const Case& c : cases) {
        FrameSize size = frame_size_for_window(c.window);
        EXPECT_EQ(size.width, c.expected.width) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(size.height, c.expected.height) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(size.drawable, c.expected.drawable) << c.window.width << "x" << c.window.height;
    }
}

TEST(TooSmallNote, BlanksTheWindowAndCentresTheLongestNoteThatFits) {
    struct Case {
        int32_t width;
        int32_t height;
        const char* note;  // null: none fits
    };
    // The notes are 16 and 9 characters long, so widths 16 and 9 are exact fits.
    const Case cases[] = {{19, 40, "Window too small"}, {80, 5, "Window too small"}, {16, 1, "Window too small"},
                          {12, 3, "Too small"}, {9, 2, "Too small"}, {8, 6, nullptr}};
    for (const Case& c : cases) {
        for (Cell& cell : grid.frame_cells) cell.glyph = '#';  // a stale frame
        draw_too_small_note(grid, c.width, c.height);
        EXPECT_EQ(grid.frame_width, c.width);
        EXPECT_EQ(grid.frame_height, c.height);
        std::string expected_row(static_cast<size_t>(c.width), ' ');
        // An odd spare column goes to the right: 12 - 9 = 3 leaves one blank before the note and
        // two after.
        if (c.note != nullptr) expected_row.replace(static_cast<size_t>((c.width - int32_t(std::strlen(c.note))) / 2), std::strlen(c.note), c.note);
        for (int32_t row = 0; row < c.height; ++row) {
            std::string text;
            for (int32_t column = 0; column < c.width; ++column) {
                text += static_cast<char>(grid.frame_cells[row * c.width + column].glyph);
            }
            EXPECT_EQ(text, row == c.height / 2 ? expected_row : std::string(static_cast<size_t>(c.width), ' '))
                << c.width << "x" << c.height << " row " << row;
        }
    }
}

TEST(PacingSleep, SleepsTheRestOfThirtyThreeMillisecondsTruncated) {
    // Past 33 the rest must stop at 0, as a negative float has no defined uint32_t value.
    const struct {
        float elapsed;
        uint32_t sleep;
    } cases[] = {{0.0f, 33}, {10.5f, 22}, {32.5f, 0}, {33.0f, 0}, {40.0f, 0}, {1.9f, 31}};
    for (const auto& c : cases) EXPECT_EQ(pacing_sleep_milliseconds(c.elapsed), c.sleep) << c.elapsed;
}

}  // namespace
