#include "console/cell_frame.h"

CellGrid cell_grid;
TextBuffer text_buffer;
LegacyCell legacy_cells[kMaxFrameCells];

const Cell kTextStyles[kTextStyleCount] = {
    {0, {255, 200, 75}, {5, 5, 10}, 0},  {0, {255, 236, 55}, {5, 5, 10}, 1},
    {0, {70, 255, 105}, {5, 5, 10}, 1},  {0, {75, 150, 255}, {5, 5, 10}, 1},
    {0, {255, 75, 65}, {5, 5, 10}, 1},   {0, {210, 120, 65}, {5, 5, 10}, 0},
};

void append_text(const char* text) {
    uint32_t length = text_buffer.length;
    while (*text != '\0' && length < kTextBufferCapacity) text_buffer.bytes[length++] = static_cast<uint8_t>(*text++);
    text_buffer.length = length;
}

void append_number(uint32_t value) {
    char digits[11];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[11];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    append_text(text);
}

void draw_text(int row, int column, const char* text, int style) {
    if (row < 0 || row >= cell_grid.frame_height || column < 0) return;
    if (style < 0 || style >= kTextStyleCount) style = 0;
    Cell* line = &cell_grid.frame_cells[row * cell_grid.frame_width];
    for (; *text != '\0' && column < cell_grid.frame_width; ++text, ++column) {
        Cell cell = kTextStyles[style];
        cell.glyph = static_cast<uint8_t>(*text);
        line[column] = cell;
    }
}
