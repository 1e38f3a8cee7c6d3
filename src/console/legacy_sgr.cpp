#include "console/legacy_sgr.h"

#include "console/cell_frame.h"

// Worst frame: colours change at every cell ("\e[97;107m" and the glyph, 11 bytes), a
// cursor position of up to 10 bytes a row, and the closing reset.
static_assert(kMaxFrameCells * 11u + kMaxFrameHeight * 10u + 4u <= kTextBufferCapacity);

namespace {
// Console colour bits are blue 1, green 2, red 4; SGR colour bits are red 1, green 2, blue 4.
constexpr uint32_t kConsoleToSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_cursor_position(int32_t row, int32_t column) {
    append_text("\x1b[");
    append_number(static_cast<uint32_t>(row + 1));
    append_text(";");
    append_number(static_cast<uint32_t>(column + 1));
    append_text("H");
}

void append_attributes(uint16_t attributes) {
    append_text("\x1b[");
    append_number(30 + sgr_colour_offset(attributes & 15));
    append_text(";");
    append_number(40 + sgr_colour_offset((attributes >> 4) & 15));
    append_text("m");
}
}  // namespace

uint32_t sgr_colour_offset(int console_colour) {
    uint32_t bright = console_colour >= 8 ? 60 : 0;
    return kConsoleToSgr[console_colour & 7] + bright;
}

void encode_legacy_sgr_frame(int32_t left, int32_t top, int32_t width, int32_t height) {
    text_buffer.length = 0;
    // No attribute word exceeds 0xFF, so the first cell always sets its colours.
    uint32_t current = 0x10000;
    for (int32_t row = 0; row < height; ++row) {
        append_cursor_position(top + row, left);
        for (int32_t column = 0; column < width; ++column) {
            const LegacyCell& cell = legacy_cells[row * width + column];
            if (cell.attributes != current) {
                append_attributes(cell.attributes);
                current = cell.attributes;
            }
            text_buffer.bytes[text_buffer.length++] = static_cast<uint8_t>(cell.character);
        }
    }
    append_text("\x1b[0m");
}
