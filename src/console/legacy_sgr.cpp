/*
 * Turns a grid of legacy cells into one run of terminal escape text in the caller's buffer.
 * Attribute words split into two colour numbers, whose bits are reordered for SGR, and the last
 * word written carries over from row to row.
 */
#include "console/legacy_sgr.h"

#include "core/text_out.h"

namespace {
// Console colour bits are blue 1, green 2, red 4; SGR colour bits are red 1, green 2, blue 4.
constexpr uint32_t kConsoleToSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_cursor_position(TextOut& out, int32_t row, int32_t column) {
    append_text(out, "\x1b[");
    // Terminal rows and columns count from 1, so cell (0, 0) becomes "1;1".
    append_number(out, static_cast<uint32_t>(row + 1));
    append_text(out, ";");
    append_number(out, static_cast<uint32_t>(column + 1));
    append_text(out, "H");
}

void append_attributes(TextOut& out, uint16_t attributes) {
    append_text(out, "\x1b[");
    // Low four bits are the foreground, the next four the background: 0x1C gives 12 and 1, hence
    // "91;44".
    append_number(out, 30 + sgr_colour_offset(attributes & 15));
    append_text(out, ";");
    append_number(out, 40 + sgr_colour_offset((attributes >> 4) & 15));
    append_text(out, "m");
}
}  // namespace

uint32_t sgr_colour_offset(int console_colour) {
    uint32_t bright = console_colour >= 8 ? 60 : 0;
    return kConsoleToSgr[console_colour & 7] + bright;
}

void encode_legacy_sgr_frame(LegacySgrFrameText& frame, const LegacyCells& cells, int32_t left, int32_t top, int32_t width, int32_t height) {
    TextOut out = text_over(frame.bytes);
    // No attribute word exceeds 0xFF, so the first cell always sets its colours.
    uint32_t current = 0x10000;
    for (int32_t row = 0; row < height; ++row) {
        append_cursor_position(out, top + row, left);
        for (int32_t column = 0; column < width; ++column) {
            const LegacyCell& cell = cells.cells[row * width + column];
            if (cell.attributes != current) {
                append_attributes(out, cell.attributes);
                // Survives the row change because moving the cursor leaves SGR colours as they
                // are.
                current = cell.attributes;
            }
            append_byte(out, static_cast<uint8_t>(cell.character));
        }
    }
    append_text(out, "\x1b[0m");
    // The count builds up in out, so frame.length is stale until here.
    frame.length = out.length;
}
