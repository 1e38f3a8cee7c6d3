#include <cstring>

#include "console/cell_frame.h"

namespace {

// The encoder writes straight into the text buffer through a cursor: the worst frame is
// proven to fit (see kTextBufferCapacity), so no per-byte capacity test is needed.
struct Writer {
    uint8_t* out;

    void byte(char c) { *out++ = static_cast<uint8_t>(c); }
    void bytes(const char* text, size_t count) {
        std::memcpy(out, text, count);
        out += count;
    }
    void number(uint32_t value) {
        if (value >= 100) byte(static_cast<char>('0' + value / 100 % 10));
        if (value >= 10) byte(static_cast<char>('0' + value / 10 % 10));
        byte(static_cast<char>('0' + value % 10));
    }
    void colour(const char* prefix, const uint8_t rgb[3]) {
        bytes(prefix, 7);
        number(rgb[0]);
        byte(';');
        number(rgb[1]);
        byte(';');
        number(rgb[2]);
        byte('m');
    }
};

// A remembered colour that no 24-bit colour equals, so the first cell sets everything.
constexpr int32_t kForgotten = -1;

int32_t packed_rgb(const uint8_t rgb[3]) { return (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]; }

bool same_cell(const Cell& a, const Cell& b) { return std::memcmp(&a, &b, sizeof(Cell)) == 0; }

}  // namespace

void encode_escape_frame(int width, int height, bool only_changed) {
    Writer writer{text_buffer.bytes};
    int32_t remembered_style = kForgotten;
    int32_t remembered_fg = kForgotten;
    int32_t remembered_bg = kForgotten;
    for (int row = 0; row < height; ++row) {
        int expected_column = -1;
        for (int column = 0; column < width; ++column) {
            int index = row * width + column;
            const Cell& cell = cell_grid.frame_cells[index];
            if (only_changed && same_cell(cell_grid.sent_cells[index], cell)) continue;
            cell_grid.sent_cells[index] = cell;
            if (column != expected_column) {
                writer.bytes("\x1b[", 2);
                writer.number(static_cast<uint32_t>(row + 1));
                writer.byte(';');
                writer.number(static_cast<uint32_t>(column + 1));
                writer.byte('H');
            }
            if (cell.style != remembered_style) {
                if (cell.style != 0) writer.bytes("\x1b[1m", 4);
                else writer.bytes("\x1b[22m", 5);
                remembered_style = cell.style;
            }
            int32_t fg = packed_rgb(cell.fg);
            if (fg != remembered_fg) {
                writer.colour("\x1b[38;2;", cell.fg);
                remembered_fg = fg;
            }
            int32_t bg = packed_rgb(cell.bg);
            if (bg != remembered_bg) {
                writer.colour("\x1b[48;2;", cell.bg);
                remembered_bg = bg;
            }
            writer.byte(static_cast<char>(cell.glyph));
            expected_column = column + 1;
        }
    }
    writer.bytes("\x1b[0m", 4);
    text_buffer.length = static_cast<uint32_t>(writer.out - text_buffer.bytes);
}
