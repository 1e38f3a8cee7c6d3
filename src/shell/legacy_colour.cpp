#include "shell/cell_frame.h"

namespace {
// The colour each console attribute colour is taken to show (the console's own palette
// is never changed): 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow,
// 7 white, 8..15 their bright forms.
constexpr uint8_t kLegacyPalette[16][3] = {
    {12, 16, 22},   {35, 57, 105},  {42, 100, 56},  {36, 110, 116}, {136, 52, 40},   {117, 58, 124},
    {155, 120, 65}, {190, 195, 192}, {88, 96, 101}, {81, 128, 200}, {108, 174, 88},  {93, 177, 193},
    {213, 104, 70}, {182, 111, 202}, {237, 203, 116}, {244, 240, 213},
};
}  // namespace

int nearest_console_colour(uint8_t red, uint8_t green, uint8_t blue) {
    int best_index = 0;
    int best_distance = 0;
    for (int index = 0; index < 16; ++index) {
        int dr = red - kLegacyPalette[index][0];
        int dg = green - kLegacyPalette[index][1];
        int db = blue - kLegacyPalette[index][2];
        int distance = 2 * dr * dr + 3 * dg * dg + db * db;
        if (index == 0 || distance < best_distance) {
            best_index = index;
            best_distance = distance;
        }
    }
    return best_index;
}

void fill_legacy_cells(int width, int height) {
    int count = width * height;
    for (int i = 0; i < count; ++i) {
        const Cell& cell = cell_grid.frame_cells[i];
        int foreground = nearest_console_colour(cell.fg[0], cell.fg[1], cell.fg[2]);
        int background = nearest_console_colour(cell.bg[0], cell.bg[1], cell.bg[2]);
        legacy_cells[i].character = cell.glyph;
        legacy_cells[i].attributes = static_cast<uint16_t>(background * 16 + foreground);
    }
}
