/*
 * Checks how raw terminal answers become settings, and how a window's pixel sizes become a
 * rectangle. The first two tests pass whole input strings to scan_terminal_replies, where mode
 * reports may come with typed keys, cut-off sequences or reports of other modes, and compare the
 * fields it returns. The last one gives terminal_window_rect sizes on both sides of its snapping
 * limit. Each test walks a table, and each row is a separate call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/terminal_reply.h"

namespace {

TEST(ScanTerminalReplies, ReadsTheWrapModeAndTheEndOfTheAnswers) {
    // The number after "?7;" decides: 1 and 3 give set, 2 and 4 give reset, 0 leaves unknown. The
    // row with a bare "\x1b[?" checks that a cut-off sequence does not swallow the answer behind
    // it.
    const struct {
        const char* input;
        bool device_attributes_seen;
        TerminalMode wrap;
    } cases[] = {
        {"\x1b[?7;1$y\x1b[?1;2c", true, TerminalMode::set},
        {"\x1b[?7;2$y\x1b[?62;22c", true, TerminalMode::reset},
        {"\x1b[?7;3$y\x1b[?1;2c", true, TerminalMode::set},
        {"\x1b[?7;4$y\x1b[?1;2c", true, TerminalMode::reset},
        {"\x1b[?7;0$y\x1b[?1;2c", true, TerminalMode::unknown},  // mode not recognised
        {"\x1b[?1;2c", true, TerminalMode::unknown},               // no mode reports (tmux)
        {"wasd\x1b[?7;2$y", false, TerminalMode::reset},           // keys typed before
        {"\x1b[?7;2$", false, TerminalMode::unknown},              // cut short
        {"\x1b[?25;2$y\x1b[?1;2c", true, TerminalMode::unknown},   // another mode
        {"\x1b[?7;2y\x1b[?1;2c", true, TerminalMode::unknown},     // no '$'
        {"\x1b[A\x1b[?7;1$y\x1b[?\x1b[?1;0c", true, TerminalMode::set},
        {"", false, TerminalMode::unknown},
    };
    for (const auto& c : cases) {
        TerminalReplies replies =
            scan_terminal_replies(reinterpret_cast<const uint8_t*>(c.input), static_cast<uint32_t>(std::strlen(c.input)));
        EXPECT_EQ(replies.device_attributes_seen, c.device_attributes_seen) << c.input + 1;
        EXPECT_EQ(replies.wrap, c.wrap) << c.input + 1;
    }
}

TEST(ScanTerminalReplies, SynchronizedOutputCountsOnlyWhenTheTerminalCanSwitchIt) {
    // For mode 2026 the values 1, 2 and 3 count as support, while 0, 4 and a missing report do
    // not.
    const struct {
        const char* input;
        bool synchronized_output;
        // Checked here too, so that the value of one mode cannot slip into the other: 7;2 followed
        // by 2026;1 must still read as reset.
        TerminalMode wrap;
    } cases[] = {
        {"\x1b[?7;1$y\x1b[?2026;2$y\x1b[?62;22c", true, TerminalMode::set},  // kitty, foot, WezTerm
        {"\x1b[?7;2$y\x1b[?2026;1$y\x1b[?1;2c", true, TerminalMode::reset},  // inside a frame already
        {"\x1b[?2026;3$y\x1b[?1;2c", true, TerminalMode::unknown},            // always synchronized
        {"\x1b[?7;1$y\x1b[?2026;0$y\x1b[?1;2c", false, TerminalMode::set},   // xterm: not recognised
        {"\x1b[?2026;4$y\x1b[?1;2c", false, TerminalMode::unknown},           // permanently off
        {"\x1b[?7;1$y\x1b[?1;2c", false, TerminalMode::set},                  // no answer (tmux 3.3)
        {"\x1b[?2026;2y\x1b[?1;2c", false, TerminalMode::unknown},            // no '$'
        {"\x1b[?2025;2$y\x1b[?1;2c", false, TerminalMode::unknown},           // another mode
    };
    for (const auto& c : cases) {
        TerminalReplies replies =
            scan_terminal_replies(reinterpret_cast<const uint8_t*>(c.input), static_cast<uint32_t>(std::strlen(c.input)));
        EXPECT_EQ(replies.synchronized_output, c.synchronized_output) << c.input + 1;
        EXPECT_EQ(replies.wrap, c.wrap) << c.input + 1;
        EXPECT_TRUE(replies.device_attributes_seen) << c.input + 1;
    }
}

}  // namespace

// The terminal's window counts as the screen's size when it falls short by less than one
// cell plus a window manager's frame on an axis, never when it falls shorter or overhangs.
TEST(TerminalWindowRect, SnapsToTheScreenOnlyWithinACellAndAFrame) {
    struct Case {
        const char* name;
        TerminalPixelSizes sizes;  // text w, h; window w, h; screen w, h
        int32_t columns;
        int32_t rows;
        WindowRect expected;
    };
    // The limit is one cell in whole pixels plus 40. In the filled case a cell is 1014 / 169 = 6
    // wide and 728 / 56 = 13 high; the window is 6 and 36 short, under 46 and 53, so it snaps. At
    // 41 rows a cell is 700 / 41 = 17 high and the window is exactly 57 short, which no longer
    // snaps. With 0 columns and rows there is nothing to divide by and 40 alone is the limit.
    const Case cases[] = {
        {"80 x 24 window", {480, 312, 486, 341, 1024, 768}, 80, 24, {0, 0, 486, 341}},
        {"filled inside the frame", {1014, 728, 1018, 732, 1024, 768}, 169, 56, {0, 0, 1024, 768}},
        {"exactly the screen", {1020, 760, 1024, 768, 1024, 768}, 170, 40, {0, 0, 1024, 768}},
        {"one cell and a frame short", {960, 700, 1024, 768 - 17 - 40, 1024, 768}, 96, 41, {0, 0, 1024, 711}},
        {"larger than the screen", {1200, 800, 1210, 810, 1024, 768}, 120, 40, {0, 0, 1210, 810}},
        {"no cells known: the frame alone", {0, 0, 990, 740, 1024, 768}, 0, 0, {0, 0, 1024, 768}},
        {"no cells known, farther short", {0, 0, 980, 720, 1024, 768}, 0, 0, {0, 0, 980, 720}},
    };
    for (const Case& c : cases) {
        WindowRect rect = terminal_window_rect(c.sizes, c.columns, c.rows);
        EXPECT_EQ(rect.right, c.expected.right) << c.name;
        EXPECT_EQ(rect.bottom, c.expected.bottom) << c.name;
        // The sizes carry no position, so the rectangle has to start at the screen's corner, and
        // right and bottom are then its width and height.
        EXPECT_EQ(rect.left, 0) << c.name;
        EXPECT_EQ(rect.top, 0) << c.name;
    }
}
