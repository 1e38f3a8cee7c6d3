#pragma once
#include <cstdint>

// Reading a terminal's answers to the start-up queries of the terminal backend: the mode
// report for automatic wrapping (DECRPM, "\e[?7;<state>$y") and the primary device
// attributes ("\e[?...c"), which every terminal sends and which, requested last, mark
// the end of the answers. Portable, so both builds test it.

enum class TerminalMode : uint8_t { unknown, set, reset };

struct TerminalReplies {
    bool device_attributes_seen;
    TerminalMode wrap;
};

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
    TerminalReplies replies = {false, TerminalMode::unknown};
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
