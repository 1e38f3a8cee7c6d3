#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <cstring>

#include "console/cell_frame.h"
#include "render/cell_shading.h"

namespace {

struct Rgb {
    float r;
    float g;
    float b;
};

void fill(CellSample* samples, Rgb colour, int32_t surface) {
    for (int k = 0; k < kCellSamples; ++k) samples[k] = {colour.r, colour.g, colour.b, surface};
}

// Samples lit where the mask is set, dark elsewhere, on two different surfaces.
void split(CellSample* samples, uint16_t mask, Rgb lit, Rgb dark) {
    for (int k = 0; k < kCellSamples; ++k) {
        bool on = (mask >> k) & 1u;
        Rgb c = on ? lit : dark;
        samples[k] = {c.r, c.g, c.b, on ? 17 : 2};
    }
}

Cell shaded(const CellSample* samples, bool model_mode) {
    Cell cell;
    std::memset(&cell, 0xAB, sizeof cell);
    shade_cell(cell, samples, model_mode);
    return cell;
}

void expect_colours(const Cell& cell, std::array<int, 3> fg, std::array<int, 3> bg) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(cell.fg[c], fg[c]) << "foreground channel " << c;
        EXPECT_EQ(cell.bg[c], bg[c]) << "background channel " << c;
    }
}

TEST(GlyphShapes, TableMatchesTheDrawnPictures) {
    // Each glyph's five rows, top to bottom and left to right, '#' lit: sample k is
    // character k, so reading a picture back must give the entry's mask.
    const char* pictures[kGlyphShapeCount] = {
        ".............#.",
        "..........#.#..",
        "....#.....#....",
        "....#.....#.#..",
        "......###......",
        "............###",
        ".#..#..#..#..#.",
        ".#..#..#.....#.",
        "..#..#.#.#..#..",
        "#..#...#...#..#",
        ".#..#.###.#..#.",
        "...###...###...",
        "..#.#.#...#...#",
        "#...#...#.#.#..",
        "..#.#..#..#...#",
        "#...#..#..#.#..",
        ".##.#..#..#..##",
        "##..#..#..#.##.",
        "#..#..#..#..###",
        "###.#..#..#..#.",
        "#.##.##.##.#.#.",
        ".#.#.##.#......",
        "#.##.#.#.#.##.#",
        "...#.#.#.#.#...",
        "...#.#####.#...",
        "...####.####...",
        "#.#####.#####.#",
        "#.#..#.#.#..#.#",
        "####.#####..###",
        "#.########.##.#",
        "#.##.########.#",
        "#.##.#####.##.#",
    };
    const char glyphs[] = ".,:;-_|!/\\+=<>()[]LTV^Xx*o#%@MWH";
    for (int i = 0; i < kGlyphShapeCount; ++i) {
        uint16_t mask = 0;
        for (int k = 0; k < kCellSamples; ++k) {
            if (pictures[i][k] == '#') mask = static_cast<uint16_t>(mask | (1u << k));
        }
        EXPECT_EQ(kGlyphShapes[i].mask, mask) << "entry " << i;
        EXPECT_EQ(kGlyphShapes[i].glyph, glyphs[i]) << "entry " << i;
    }
    EXPECT_EQ(kGlyphShapes[6].glyph, '|');
    EXPECT_EQ(kGlyphShapes[9].glyph, '\\');
    for (const GlyphShape& shape : kGlyphShapes) {
        EXPECT_EQ(std::popcount(static_cast<unsigned>(shape.mask)), shape.weight) << shape.glyph;
    }
    std::string model;
    for (uint8_t index : kModelGlyphs) model += kGlyphShapes[index].glyph;
    EXPECT_EQ(model, ".,:;-_|!/\\+=()o#");
    EXPECT_STREQ(kSceneRamp, " .,:;ox%#@");
    EXPECT_STREQ(kModelRamp, " .,:;=+*##");
}

TEST(ShadeCell, FlatCellsUseTheRamp) {
    struct Case {
        Rgb colour;
        bool model_mode;
        char glyph;
        std::array<int, 3> fg;
        std::array<int, 3> bg;
    };
    const Case cases[] = {
        {{180, 170, 150}, false, '%', {255, 255, 235}, {49, 46, 41}},  // level 7.596
        {{10, 10, 10}, false, '.', {25, 25, 25}, {3, 3, 3}},           // level 0.45 raised to 1
        {{10, 10, 10}, true, '.', {25, 25, 25}, {3, 3, 3}},
        {{250, 250, 250}, false, '@', {255, 255, 255}, {68, 68, 68}},  // level above 9
        {{250, 250, 250}, true, '#', {255, 255, 255}, {68, 68, 68}},
        {{100, 60, 20}, true, ',', {160, 100, 40}, {27, 16, 5}},  // level 2.394
        {{100, 60, 20}, false, ',', {160, 100, 40}, {27, 16, 5}},
        {{120, 120, 120}, true, '=', {190, 190, 190}, {32, 32, 32}},  // level 5.4
        {{120, 120, 120}, false, 'o', {190, 190, 190}, {32, 32, 32}},
    };
    for (const Case& k : cases) {
        CellSample samples[kCellSamples];
        fill(samples, k.colour, 19);
        Cell cell = shaded(samples, k.model_mode);
        EXPECT_EQ(cell.glyph, k.glyph) << k.colour.r << " model " << k.model_mode;
        EXPECT_EQ(cell.style, 0);
        expect_colours(cell, k.fg, k.bg);
    }
}

TEST(ShadeCell, FlatEmptyCellIsASpaceInItsMeanColour) {
    CellSample samples[kCellSamples];
    fill(samples, {2, 3, 7}, 0);
    Cell cell = shaded(samples, false);
    EXPECT_EQ(cell.glyph, ' ');
    expect_colours(cell, {2, 3, 7}, {2, 3, 7});
}

TEST(ShadeCell, SmallVarianceStaysFlatLargeVarianceMatchesAShape) {
    CellSample samples[kCellSamples];
    fill(samples, {100, 100, 100}, 19);
    samples[14].r = 130;  // variance 56: flat, level 4.52
    EXPECT_EQ(shaded(samples, false).glyph, ';');
    samples[14].r = 150;  // variance 155.6: just too much for a flat cell, so the bright
    EXPECT_EQ(shaded(samples, false).glyph, '_');  // corner pulls in the bottom row
    split(samples, 0x7000, {200, 200, 200}, {40, 40, 40});
    for (auto& s : samples) s.surface = 19;  // one surface, but far from flat
    EXPECT_EQ(shaded(samples, false).glyph, '_');
}

TEST(ShadeCell, SplitsChooseTheMatchingGlyphAndClassColours) {
    struct Case {
        uint16_t mask;
        bool model_mode;
        char glyph;
    };
    const Case cases[] = {
        {0x7000, false, '_'}, {0x12A4, false, '/'}, {0x4889, false, '\\'}, {0x2492, false, '|'},
        {0x01C0, true, '-'},  {0x12A4, true, '/'},  {0x5F7D, true, '#'},
    };
    for (const Case& k : cases) {
        CellSample samples[kCellSamples];
        split(samples, k.mask, {220, 180, 90}, {20, 30, 40});
        Cell cell = shaded(samples, k.model_mode);
        EXPECT_EQ(cell.glyph, k.glyph) << std::hex << k.mask;
        expect_colours(cell, {220, 180, 90}, {20, 30, 40});
    }
}

TEST(ShadeCell, ModelModeFallsBackToAllowedShapes) {
    // '<', '[', 'L', 'M' are not model glyphs: the best allowed split is used instead.
    for (int index : {12, 16, 18, 29}) {
        CellSample samples[kCellSamples];
        split(samples, kGlyphShapes[index].mask, {200, 200, 200}, {0, 0, 0});
        EXPECT_EQ(shaded(samples, false).glyph, kGlyphShapes[index].glyph);
        char model_glyph = static_cast<char>(shaded(samples, true).glyph);
        EXPECT_NE(model_glyph, kGlyphShapes[index].glyph);
        EXPECT_NE(std::string(".,:;-_|!/\\+=()o#").find(model_glyph), std::string::npos) << model_glyph;
    }
}

TEST(ShadeCell, TiesGoToTheLowerIndex) {
    // All black on differing surfaces: every score is 0, so entry 0 wins.
    CellSample samples[kCellSamples];
    split(samples, 0x0001, {0, 0, 0}, {0, 0, 0});
    Cell cell = shaded(samples, false);
    EXPECT_EQ(cell.glyph, '.');
    expect_colours(cell, {0, 0, 0}, {0, 0, 0});
    // '(' and '<' differ only in where the middle row is lit; a cell lit at both of those
    // places scores the same for both mirrored pairs, and the lower index wins.
    split(samples, 0x4454 | 0x4494, {200, 200, 200}, {0, 0, 0});
    char first = static_cast<char>(shaded(samples, false).glyph);
    EXPECT_EQ(first, '<');
}

TEST(ShadeCell, ChannelsAreRoundedAndClamped) {
    CellSample samples[kCellSamples];
    fill(samples, {200, 0, 100}, 19);  // foreground 310, 10, 160: red clamps to 255
    Cell cell = shaded(samples, false);
    expect_colours(cell, {255, 10, 160}, {54, 0, 27});
    EXPECT_EQ(colour_byte(-3.2f), 0);
    EXPECT_EQ(colour_byte(-0.4f), 0);
    EXPECT_EQ(colour_byte(0.49f), 0);
    EXPECT_EQ(colour_byte(0.5f), 1);
    EXPECT_EQ(colour_byte(254.49f), 254);
    EXPECT_EQ(colour_byte(254.5f), 255);
    EXPECT_EQ(colour_byte(1e20f), 255);
}

TEST(ShadeCell, MixedSurfacesAreNeverFlat) {
    // Same colour everywhere but two surfaces: glyph matching, every split scoring equally.
    CellSample samples[kCellSamples];
    split(samples, 0x0010, {90, 90, 90}, {90, 90, 90});
    Cell cell = shaded(samples, false);
    EXPECT_EQ(cell.glyph, '.');
    expect_colours(cell, {90, 90, 90}, {90, 90, 90});
}

}  // namespace
