/*
 * Stamps text into the frame by copying a style's template cell and replacing its glyph;
 * sent_cells stays untouched, so the encoder can still find the changed cells.
 */
#include "console/cell_frame.h"

const Cell kTextStyles[kTextStyleCount] = {
    {0, {255, 200, 75}, {5, 5, 10}, 0},  {0, {255, 236, 55}, {5, 5, 10}, 1},
    {0, {70, 255, 105}, {5, 5, 10}, 1},  {0, {75, 150, 255}, {5, 5, 10}, 1},
    {0, {255, 75, 65}, {5, 5, 10}, 1},   {0, {210, 120, 65}, {5, 5, 10}, 0},
};

void draw_text(CellGrid& grid, int row, int column, const char* text, int style) {
    // A negative column drops the whole text instead of clipping its left part.
    if (row < 0 || row >= grid.frame_height || column < 0) return;
    if (style < 0 || style >= kTextStyleCount) style = 0;
    Cell* line = &grid.frame_cells[row * grid.frame_width];
    // In a frame 80 wide, text from column 78 keeps two characters.
    for (; *text != '\0' && column < grid.frame_width; ++text, ++column) {
        Cell cell = kTextStyles[style];
        cell.glyph = static_cast<uint8_t>(*text);
        line[column] = cell;
    }
}
