#pragma once
#include <cstdint>

#include "platform/platform.h"

// Reading a terminal's answers to the start-up queries of the terminal backend: the mode
// reports for automatic wrapping and for synchronized output (DECRPM, "\e[?7;<state>$y"
// and "\e[?2026;<state>$y") and the primary device
// attributes ("\e[?...c"), which every terminal sends and which, requested last, mark
// the end of the answers. Portable, so both builds test it.

enum class TerminalMode : uint8_t { unknown, set, reset };

struct TerminalReplies {
    bool device_attributes_seen;
    TerminalMode wrap;
    // The terminal knows mode 2026 and can switch it: frames may be wrapped in its marks.
    bool synchronized_output;
};

constexpr uint32_t kSynchronizedOutputMode = 2026;

namespace terminal_reply_detail {
// Parses one "\e[?<params><intermediate><final>" starting after "\e[?"; returns the
// index after it, or count when the sequence is incomplete.
inline uint32_t scan_private_sequence(const uint8_t* bytes, uint32_t at, uint32_t count, TerminalReplies* replies) {
    uint32_t params[2] = {0, 0};
    uint32_t param_count = 1;
    bool dollar = false;
    for (; at < count; ++at) {
        uint8_t byte = bytes[at];
        if (byte >= '0' && byte <= '9') {
            if (param_count <= 2 && params[param_count - 1] < 100000) {
                params[param_count - 1] = params[param_count - 1] * 10 + (byte - '0');
            }
        } else if (byte == ';') {
            ++param_count;
        } else if (byte == '$') {
            dollar = true;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            if (byte == 'c') replies->device_attributes_seen = true;
            if (byte == 'y' && dollar && param_count == 2 && params[0] == 7) {
                if (params[1] == 1 || params[1] == 3) replies->wrap = TerminalMode::set;
                if (params[1] == 2 || params[1] == 4) replies->wrap = TerminalMode::reset;
            }
            // 1 set, 2 reset, 3 permanently set; 0 unknown and 4 permanently reset do not count.
            if (byte == 'y' && dollar && param_count == 2 && params[0] == kSynchronizedOutputMode) {
                replies->synchronized_output = params[1] >= 1 && params[1] <= 3;
            }
            return at + 1;
        } else {
            return at;  // not a reply: resume the search here
        }
    }
    return count;
}
}  // namespace terminal_reply_detail

// Scans everything read so far; other input (keys typed meanwhile) is skipped.
inline TerminalReplies scan_terminal_replies(const uint8_t* bytes, uint32_t count) {
    TerminalReplies replies = {false, TerminalMode::unknown, false};
    uint32_t at = 0;
    while (at < count) {
        if (at + 2 < count && bytes[at] == 0x1B && bytes[at + 1] == '[' && bytes[at + 2] == '?') {
            at = terminal_reply_detail::scan_private_sequence(bytes, at + 3, count, &replies);
        } else {
            ++at;
        }
    }
    return replies;
}

// The answers to the window size queries in pixels: the first size report (the text
// area), the second (the whole terminal window where the terminal tells it, else the text
// area again) and the screen.
struct TerminalPixelSizes {
    int32_t text_width;
    int32_t text_height;
    int32_t window_width;
    int32_t window_height;
    int32_t screen_width;
    int32_t screen_height;
};

// Pixels of a window manager's frame (a title bar and borders), which a terminal cannot see.
constexpr int32_t kTerminalFrameAllowance = 40;

namespace terminal_reply_detail {
// One extent of the window, counted as the screen's when it falls short by less than a
// cell plus a frame: a terminal keeps its size to whole cells inside the frame.
inline int32_t snapped_extent(int32_t window, int32_t screen, int32_t cell) {
    int32_t short_by = screen - window;
    return short_by >= 0 && short_by < cell + kTerminalFrameAllowance ? screen : window;
}
}  // namespace terminal_reply_detail

// The terminal's window as a rectangle at the screen's corner, each extent snapped to the
// screen's when only a cell and a frame short; columns and rows give the cell size.
inline WindowRect terminal_window_rect(const TerminalPixelSizes& sizes, int32_t columns, int32_t rows) {
    int32_t cell_width = columns > 0 ? sizes.text_width / columns : 0;
    int32_t cell_height = rows > 0 ? sizes.text_height / rows : 0;
    return {0, 0, terminal_reply_detail::snapped_extent(sizes.window_width, sizes.screen_width, cell_width),
            terminal_reply_detail::snapped_extent(sizes.window_height, sizes.screen_height, cell_height)};
}
