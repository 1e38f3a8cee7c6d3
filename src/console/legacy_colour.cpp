#include <cstring>

#include "console/cell_frame.h"

const ConsolePalette kFixedConsolePalette = {{
    {12, 16, 22},   {35, 57, 105},  {42, 100, 56},  {36, 110, 116}, {136, 52, 40},   {117, 58, 124},
    {155, 120, 65}, {190, 195, 192}, {88, 96, 101}, {81, 128, 200}, {108, 174, 88},  {93, 177, 193},
    {213, 104, 70}, {182, 111, 202}, {237, 203, 116}, {244, 240, 213},
}};

ConsolePalette palette_from_colour_table(const uint32_t table[16]) {
    ConsolePalette palette;
    for (int index = 0; index < 16; ++index) {
        palette.rgb[index][0] = static_cast<uint8_t>(table[index] & 0xFFu);
        palette.rgb[index][1] = static_cast<uint8_t>((table[index] >> 8) & 0xFFu);
        palette.rgb[index][2] = static_cast<uint8_t>((table[index] >> 16) & 0xFFu);
    }
    return palette;
}

bool colour_table_usable(const uint32_t table[16]) {
    for (int index = 0; index < 16; ++index) {
        for (int other = index + 1; other < 16; ++other) {
            if ((table[index] & 0xFFFFFFu) == (table[other] & 0xFFFFFFu)) return false;
        }
    }
    return true;
}

int nearest_console_colour(const ConsolePalette& palette, uint8_t red, uint8_t green, uint8_t blue) {
    int best_index = 0;
    int best_distance = 0;
    for (int index = 0; index < 16; ++index) {
        int dr = red - palette.rgb[index][0];
        int dg = green - palette.rgb[index][1];
        int db = blue - palette.rgb[index][2];
        int distance = 2 * dr * dr + 3 * dg * dg + db * db;
        if (index == 0 || distance < best_distance) {
            best_index = index;
            best_distance = distance;
        }
    }
    return best_index;
}

int nearest_console_colour(uint8_t red, uint8_t green, uint8_t blue) {
    return nearest_console_colour(kFixedConsolePalette, red, green, blue);
}

// Six families of 60 degrees of hue, centred on red, yellow, green, cyan, blue and magenta.
// Worked in whole numbers (the hue scaled by the chroma) so every build agrees.
int hue_family(uint8_t red, uint8_t green, uint8_t blue) {
    const int largest = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
    const int smallest = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
    const int chroma = largest - smallest;
    if (chroma < kLeastHueChroma) return kNoHueFamily;
    int scaled_hue = 0;  // hue in degrees times the chroma, 0 .. 360 * chroma
    if (largest == red) {
        scaled_hue = 60 * (green - blue);
        if (scaled_hue < 0) scaled_hue += 360 * chroma;
    } else if (largest == green) {
        scaled_hue = 60 * (blue - red) + 120 * chroma;
    } else {
        scaled_hue = 60 * (red - green) + 240 * chroma;
    }
    return ((scaled_hue + 30 * chroma) / (60 * chroma)) % 6;
}

int console_colour_keeping_hue(const ConsolePalette& palette, uint8_t red, uint8_t green, uint8_t blue) {
    const int family = hue_family(red, green, blue);
    int best_index = -1;
    int best_distance = 0;
    for (int index = 0; family != kNoHueFamily && index < 16; ++index) {
        const uint8_t* entry = palette.rgb[index];
        if (hue_family(entry[0], entry[1], entry[2]) != family) continue;
        int dr = red - entry[0];
        int dg = green - entry[1];
        int db = blue - entry[2];
        int distance = 2 * dr * dr + 3 * dg * dg + db * db;
        if (best_index < 0 || distance < best_distance) {
            best_index = index;
            best_distance = distance;
        }
    }
    return best_index >= 0 ? best_index : nearest_console_colour(palette, red, green, blue);
}

bool is_text_colour(const uint8_t rgb[3]) {
    for (const Cell& style : kTextStyles) {
        if (style.fg[0] == rgb[0] && style.fg[1] == rgb[1] && style.fg[2] == rgb[2]) return true;
    }
    return false;
}

int legacy_console_colour(const ConsolePalette& palette, const uint8_t rgb[3]) {
    if (is_text_colour(rgb)) return console_colour_keeping_hue(palette, rgb[0], rgb[1], rgb[2]);
    return nearest_console_colour(palette, rgb[0], rgb[1], rgb[2]);
}

namespace {

// A direct-mapped memo of recent colour matches: a frame repeats few distinct colours, and
// the 16-way search per colour costs far more than a look-up. Entries hold the colour in
// bits 8..31 and the console colour + 1 in bits 0..7 (0 marks an empty entry). The matches
// hold for one palette only, so a different palette empties the memo.
// Process lifetime, main thread only.
struct LegacyColourMemo {
    ConsolePalette palette;
    uint32_t entries[4096];
};
LegacyColourMemo legacy_colour_memo = {kFixedConsolePalette, {}};

void use_memo_palette(const ConsolePalette& palette) {
    if (std::memcmp(&legacy_colour_memo.palette, &palette, sizeof(ConsolePalette)) == 0) return;
    legacy_colour_memo.palette = palette;
    std::memset(legacy_colour_memo.entries, 0, sizeof(legacy_colour_memo.entries));
}

int memoized_console_colour(const uint8_t rgb[3]) {
    uint32_t colour = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    uint32_t& entry = legacy_colour_memo.entries[(colour ^ (colour >> 12)) & 4095u];
    if ((entry & 0xFFu) != 0 && (entry >> 8) == colour) return static_cast<int>(entry & 0xFFu) - 1;
    int index = legacy_console_colour(legacy_colour_memo.palette, rgb);
    entry = (colour << 8) | static_cast<uint32_t>(index + 1);
    return index;
}

bool shows_glyph(const LegacyCell& cell) { return cell.character != ' '; }

}  // namespace

void fill_legacy_cells(LegacyCells& out, const CellGrid& grid, int width, int height, const ConsolePalette& palette) {
    use_memo_palette(palette);
    int count = width * height;
    for (int i = 0; i < count; ++i) {
        const Cell& cell = grid.frame_cells[i];
        int foreground = memoized_console_colour(cell.fg);
        int background = memoized_console_colour(cell.bg);
        out.cells[i].character = cell.glyph;
        out.cells[i].attributes = static_cast<uint16_t>(background * 16 + foreground);
    }
}

void fill_legacy_cells(LegacyCells& out, const CellGrid& grid, int width, int height) {
    fill_legacy_cells(out, grid, width, height, kFixedConsolePalette);
}

// The crosshair sits in the centre cell over the scene's dots, which often take the same
// console colour as it does. Keeps its colour where that differs from its background and
// from the dots either side; else the first of its bright or dark twin, white, bright
// yellow and bright red that does (three colours to avoid, four others to try).
void keep_crosshair_apart(LegacyCells& frame, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const int centre_index = (height / 2) * width + width / 2;
    LegacyCell& centre = frame.cells[centre_index];
    if (!shows_glyph(centre)) return;
    const unsigned background = centre.attributes >> 4u;
    unsigned avoid[3] = {background, background, background};
    const int column = width / 2;
    if (column > 0 && shows_glyph(frame.cells[centre_index - 1])) {
        avoid[1] = frame.cells[centre_index - 1].attributes & 0xFu;
    }
    if (column + 1 < width && shows_glyph(frame.cells[centre_index + 1])) {
        avoid[2] = frame.cells[centre_index + 1].attributes & 0xFu;
    }
    const unsigned foreground = centre.attributes & 0xFu;
    const unsigned candidates[5] = {foreground, foreground ^ 8u, 15u, 14u, 12u};
    for (unsigned candidate : candidates) {
        if (candidate == avoid[0] || candidate == avoid[1] || candidate == avoid[2]) continue;
        centre.attributes = static_cast<uint16_t>(background * 16u + candidate);
        return;
    }
}
