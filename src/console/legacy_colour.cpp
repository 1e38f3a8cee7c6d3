#include "console/cell_frame.h"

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

namespace {

// A direct-mapped memo of recent colour matches: a frame repeats few distinct colours, and
// the 16-way search per colour costs far more than a look-up. Entries hold the colour in
// bits 8..31 and the console colour + 1 in bits 0..7 (0 marks an empty entry).
// Process lifetime, main thread only.
struct LegacyColourMemo {
    uint32_t entries[4096];
};
LegacyColourMemo legacy_colour_memo;

int memoized_console_colour(const uint8_t rgb[3]) {
    uint32_t colour = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    uint32_t& entry = legacy_colour_memo.entries[(colour ^ (colour >> 12)) & 4095u];
    if ((entry & 0xFFu) != 0 && (entry >> 8) == colour) return static_cast<int>(entry & 0xFFu) - 1;
    int index = nearest_console_colour(rgb[0], rgb[1], rgb[2]);
    entry = (colour << 8) | static_cast<uint32_t>(index + 1);
    return index;
}

}  // namespace

void fill_legacy_cells(int width, int height) {
    int count = width * height;
    for (int i = 0; i < count; ++i) {
        const Cell& cell = cell_grid.frame_cells[i];
        int foreground = memoized_console_colour(cell.fg);
        int background = memoized_console_colour(cell.bg);
        legacy_cells[i].character = cell.glyph;
        legacy_cells[i].attributes = static_cast<uint16_t>(background * 16 + foreground);
    }
}
