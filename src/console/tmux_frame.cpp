#include "console/tmux_frame.h"

#include <cstring>

namespace {
constexpr char kWrapOn[] = "\x1b[?7h";
constexpr char kWrapOff[] = "\x1b[?7l";
constexpr uint32_t kWrapOnLength = sizeof kWrapOn - 1;
constexpr uint32_t kWrapOffLength = sizeof kWrapOff - 1;
static_assert(kWrapOnLength + kWrapOffLength <= kTmuxFrameOutputCapacity - kFrameOutputCapacity);

// The output of a frame that changed no cell: the closing reset, inside the marks when
// synchronized. Any changed cell adds at least its glyph.
uint32_t unchanged_frame_length(bool synchronized) {
    return 4 + (synchronized ? 16 : 0);
}

// A short cursor move found at an escape: the control character that makes one step of
// it, how many steps, and how long the sequence is. steps is 0 for anything else.
struct ShortMove {
    uint8_t control;
    uint32_t steps;
    uint32_t sequence_length;
};

ShortMove short_move_at(const uint8_t* text, uint32_t left) {
    if (left < 3 || text[1] != '[') return {0, 0, 0};
    uint32_t steps = 1;
    uint32_t final_at = 2;
    if (text[2] >= '1' && text[2] <= '3') {
        if (left < 4) return {0, 0, 0};
        steps = static_cast<uint32_t>(text[2] - '0');
        final_at = 3;
    }
    if (text[final_at] == 'B') return {'\v', steps, final_at + 1};
    if (text[final_at] == 'D') return {'\b', steps, final_at + 1};
    return {0, 0, 0};
}
}  // namespace

uint32_t spell_short_moves_as_controls(uint8_t* text, uint32_t length) {
    uint32_t read = 0;
    uint32_t write = 0;
    while (read < length) {
        const void* found = std::memchr(text + read, 0x1b, length - read);
        uint32_t escape = found == nullptr ? length : static_cast<uint32_t>(static_cast<const uint8_t*>(found) - text);
        std::memmove(text + write, text + read, escape - read);
        write += escape - read;
        read = escape;
        if (read == length) break;
        ShortMove move = short_move_at(text + read, length - read);
        if (move.steps == 0) {
            text[write++] = text[read++];
            continue;
        }
        // Never longer than the sequence it replaces, so the rewrite stays behind the reading.
        std::memset(text + write, move.control, move.steps);
        write += move.steps;
        read += move.sequence_length;
    }
    return write;
}

uint32_t encode_tmux_frame_output(const Cell* frame, Cell* sent, int width, int height, bool full,
                                  bool synchronized, FrameEncoding encoding, uint8_t* out) {
    uint32_t length = encode_frame_output(frame, sent, width, height, full, synchronized, encoding, out + kWrapOnLength);
    // Nothing written: the frame stays as small as it is.
    if (!full && length == unchanged_frame_length(synchronized)) {
        std::memmove(out, out + kWrapOnLength, length);
        return length;
    }
    length = spell_short_moves_as_controls(out + kWrapOnLength, length);
    std::memcpy(out, kWrapOn, kWrapOnLength);
    std::memcpy(out + kWrapOnLength + length, kWrapOff, kWrapOffLength);
    return kWrapOnLength + length + kWrapOffLength;
}
