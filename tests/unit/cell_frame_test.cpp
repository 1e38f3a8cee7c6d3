/*
 * Pins down how a grid of cells becomes console output, either as escape-sequence text or as
 * legacy cells holding a character and a 16-colour attribute. The escape tests compare exact byte
 * strings, and a partial encoding needs an earlier full one to compare against. The legacy tests
 * go from single colour matches through palettes and hue families to whole grids, where remembered
 * matches must agree with fresh ones. The grid and both outputs are shared at file scope, and the
 * fixture resets only the grid and the text length between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/cell_frame.h"
#include "console_palettes.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

EscapeFrameText frame_text;
LegacyCells legacy;

// The recorded length bounds the text, so bytes left over from a longer earlier frame stay out of
// the string.
std::string frame_text_string() { return std::string(reinterpret_cast<const char*>(frame_text.bytes), frame_text.length); }

// The glyph passes through uint8_t so that codes above 127, such as 0xDB, keep their value where
// char is signed.
Cell make_cell(char glyph, uint8_t fr, uint8_t fg, uint8_t fb, uint8_t br, uint8_t bg, uint8_t bb, uint8_t style) {
    return Cell{static_cast<uint8_t>(glyph), {fr, fg, fb}, {br, bg, bb}, style};
}

class CellFrameTest : public ::testing::Test {
protected:
    // The legacy cells are not cleared here, so a test that reads them must fill them first.
    void SetUp() override {
        grid = {};
        frame_text.length = 0;
    }
    void fill(int width, int height, Cell cell) {
        grid.frame_width = width;
        grid.frame_height = height;
        // Cells are packed by the current width with no gap between rows: row r, column c is at r
        // * width + c.
        for (int i = 0; i < width * height; ++i) grid.frame_cells[i] = cell;
    }
};

const Cell kPlain = make_cell('a', 255, 200, 75, 5, 5, 10, 0);

}  // namespace

TEST_F(CellFrameTest, BoldTopLeftCellSetsPositionStyleAndBothColours) {
    fill(1, 1, make_cell('X', 255, 200, 75, 5, 5, 10, 1));
    encode_escape_frame(grid, frame_text, 1, 1, false, FrameEncoding::kRowOrder);
    // Positions in the text count from 1. The order is move, style, foreground, background, glyph,
    // with one reset at the end.
    EXPECT_EQ(frame_text_string(), "\x1b[1;1H\x1b[1m\x1b[38;2;255;200;75m\x1b[48;2;5;5;10mX\x1b[0m");
}

TEST_F(CellFrameTest, UnchangedFrameEncodesToTheResetAlone) {
    fill(7, 3, kPlain);
    encode_escape_frame(grid, frame_text, 7, 3, false, FrameEncoding::kRowOrder);
    // With true, only cells that differ from the previous encoding are sent. The call before it
    // supplies that previous state.
    encode_escape_frame(grid, frame_text, 7, 3, true, FrameEncoding::kRowOrder);
    EXPECT_EQ(frame_text_string(), "\x1b[0m");
}

TEST_F(CellFrameTest, AdjacentCellsOfTheSameLookAddOnlyTheirGlyph) {
    fill(3, 1, kPlain);
    grid.frame_cells[1].glyph = 'b';
    grid.frame_cells[2].glyph = 'c';
    encode_escape_frame(grid, frame_text, 3, 1, false, FrameEncoding::kRowOrder);
    // A plain first cell still sends the 22 sequence, because the style is stated once per frame
    // whatever its value.
    EXPECT_EQ(frame_text_string(), "\x1b[1;1H\x1b[22m\x1b[38;2;255;200;75m\x1b[48;2;5;5;10mabc\x1b[0m");
}

TEST_F(CellFrameTest, ChangedCellAfterASkippedOneMovesTheCursorAndEveryRowStartsWithAMove) {
    fill(4, 2, kPlain);
    encode_escape_frame(grid, frame_text, 4, 2, false, FrameEncoding::kRowOrder);
    grid.frame_cells[0].glyph = 'x';      // row 1, column 1
    grid.frame_cells[2].glyph = 'y';      // row 1, column 3 (column 2 unchanged)
    grid.frame_cells[4 + 0].glyph = 'z';  // row 2, column 1
    // Index 2 becomes column 3, and the jump over column 2 needs its own move. The colours set for
    // the first changed cell still hold after both moves, so 'y' and 'z' cost only a move and a
    // glyph.
    encode_escape_frame(grid, frame_text, 4, 2, true, FrameEncoding::kRowOrder);
    EXPECT_EQ(frame_text_string(),
              "\x1b[1;1H\x1b[22m\x1b[38;2;255;200;75m\x1b[48;2;5;5;10mx"
              "\x1b[1;3Hy"
              "\x1b[2;1Hz\x1b[0m");
}

TEST_F(CellFrameTest, ColourAndStyleSequencesOnlyWhenTheyChangeAndCarryAcrossRows) {
    fill(2, 2, kPlain);
    // This cell shares its neighbour's foreground, so only the style and background sequences come
    // before it. Row 2 then has to restore both, but not the foreground.
    grid.frame_cells[1] = make_cell('B', 255, 200, 75, 0, 0, 0, 1);
    encode_escape_frame(grid, frame_text, 2, 2, false, FrameEncoding::kRowOrder);
    EXPECT_EQ(frame_text_string(),
              "\x1b[1;1H\x1b[22m\x1b[38;2;255;200;75m\x1b[48;2;5;5;10ma"
              "\x1b[1m\x1b[48;2;0;0;0mB"
              "\x1b[2;1H\x1b[22m\x1b[48;2;5;5;10maa\x1b[0m");
}

TEST_F(CellFrameTest, ResizeReencodesEveryCellAtTheNewStride) {
    fill(4, 2, kPlain);
    encode_escape_frame(grid, frame_text, 4, 2, false, FrameEncoding::kRowOrder);
    // Index 2 was row 1, column 3 at width 4 and is row 2, column 1 at width 2, so a comparison by
    // index across the resize would pair unrelated positions.
    fill(2, 3, kPlain);
    encode_escape_frame(grid, frame_text, 2, 3, false, FrameEncoding::kRowOrder);
    EXPECT_EQ(frame_text_string(),
              "\x1b[1;1H\x1b[22m\x1b[38;2;255;200;75m\x1b[48;2;5;5;10maa"
              "\x1b[2;1Haa\x1b[3;1Haa\x1b[0m");
    // The full encoding refreshed the sent copy: nothing is left to send at the new size.
    encode_escape_frame(grid, frame_text, 2, 3, true, FrameEncoding::kRowOrder);
    EXPECT_EQ(frame_text_string(), "\x1b[0m");
}

TEST_F(CellFrameTest, LargestFrameFitsItsText) {
    fill(kMaxFrameWidth, kMaxFrameHeight, kPlain);
    for (int i = 0; i < kMaxFrameCells; ++i) {
        // Alternate style and both colours every cell: the costliest frame there is.
        uint8_t v = (i & 1) ? 255 : 100;
        // Both 100 and 255 print as three digits, so each colour sequence has its full 19 bytes.
        // With a 4 or 5 byte style sequence and the glyph, a cell costs 43 or 44 bytes before any
        // cursor move.
        grid.frame_cells[i] = make_cell('#', v, v, v, v, v, v, static_cast<uint8_t>(i & 1));
    }
    encode_escape_frame(grid, frame_text, kMaxFrameWidth, kMaxFrameHeight, false, FrameEncoding::kRowOrder);
    // The lower bound shows that the frame really was costly; without it, a short output would
    // also pass the capacity check.
    EXPECT_GT(frame_text.length, 3000000u);
    EXPECT_LE(frame_text.length, kEscapeFrameCapacity);
    // The last cell's glyph and the four-byte reset must both be there, so the text was not cut
    // short.
    EXPECT_EQ(frame_text_string().substr(frame_text.length - 5), "#\x1b[0m");
}

TEST_F(CellFrameTest, DrawTextClipsAtTheRightEdgeAndOutsideRows) {
    fill(20, 4, make_cell(' ', 0, 0, 0, 0, 0, 0, 0));
    // Columns 17 to 19 take 'a', 'b' and 'c', and the other seven letters are dropped. Row 1
    // starts at index 20, so 'a' lands at 37.
    draw_text(grid, 1, 17, "abcdefghij", 1);
    EXPECT_EQ(grid.frame_cells[20 + 17].glyph, 'a');
    EXPECT_EQ(grid.frame_cells[20 + 19].glyph, 'c');
    EXPECT_EQ(grid.frame_cells[2 * 20 + 0].glyph, ' ') << "must not wrap into the next row";
    const Cell& drawn = grid.frame_cells[20 + 18];
    EXPECT_EQ(drawn.style, 1);
    EXPECT_EQ(drawn.fg[0], 255);
    EXPECT_EQ(drawn.fg[1], 236);
    EXPECT_EQ(drawn.fg[2], 55);
    EXPECT_EQ(drawn.bg[2], 10);

    Cell before[80];
    for (int i = 0; i < 80; ++i) before[i] = grid.frame_cells[i];
    // These four calls start above the grid, below its last row 3, just past its last column 19,
    // and with no text. None of them may change a glyph.
    draw_text(grid, -1, 0, "xyz", 0);
    draw_text(grid, 4, 0, "xyz", 0);
    draw_text(grid, 0, 20, "xyz", 0);
    draw_text(grid, 2, 0, "", 0);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(grid.frame_cells[i].glyph, before[i].glyph) << "cell " << i;
}

TEST(NearestConsoleColour, StatedExamplesAndTies) {
    struct Case {
        uint8_t r, g, b;
        int index;
    };
    const Case cases[] = {
        {255, 0, 0, 4}, {255, 255, 255, 15}, {0, 0, 0, 0}, {255, 200, 75, 14},
        {12, 16, 22, 0}, {244, 240, 213, 15}, {35, 57, 105, 1},
    };
    // The int casts make a failure print numbers; a uint8_t would be streamed as a character.
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_console_colour(c.r, c.g, c.b), c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST_F(CellFrameTest, LegacyCellsIgnoreTheStyleAndPackBackgroundOverForeground) {
    fill(2, 1, make_cell('Q', 255, 0, 0, 0, 0, 0, 0));
    grid.frame_cells[1] = make_cell('Q', 255, 0, 0, 0, 0, 0, 1);
    // The legacy cells outlive a test, so clearing this one keeps an earlier result from passing
    // for this fill's output.
    legacy.cells[0] = {};
    fill_legacy_cells(legacy, grid, 2, 1);
    EXPECT_EQ(legacy.cells[0].character, 'Q');
    // The background index sits in the high four bits and the foreground in the low four, so red
    // on black is 0 * 16 + 4 = 4.
    EXPECT_EQ(legacy.cells[0].attributes, 0 * 16 + 4);
    EXPECT_EQ(legacy.cells[1].character, legacy.cells[0].character);
    EXPECT_EQ(legacy.cells[1].attributes, legacy.cells[0].attributes);
    grid.frame_cells[0] = make_cell(static_cast<char>(0xDB), 0, 0, 0, 255, 255, 255, 0);
    fill_legacy_cells(legacy, grid, 1, 1);
    EXPECT_EQ(legacy.cells[0].character, 0xDB) << "the glyph byte is unsigned, never sign-extended";
    // White behind black gives 15 * 16 + 0 = 240, the mirror of the case above, so swapped halves
    // would show.
    EXPECT_EQ(legacy.cells[0].attributes, 15 * 16 + 0);
}

TEST_F(CellFrameTest, LegacyCellsAgreeWithTheNearestColourForEveryColourSeen) {
    // Many distinct colours, each seen twice, so remembered matches are exercised too.
    fill(256, 64, kPlain);
    for (int i = 0; i < 256 * 64; ++i) {
        uint8_t r = static_cast<uint8_t>(i * 37);
        uint8_t g = static_cast<uint8_t>(i / 3);
        uint8_t b = static_cast<uint8_t>(i * 11 + 5);
        // The background reuses the foreground's channels in another order, so one cell asks for
        // two different matches. For i = 3 they are (111, 1, 38) and (1, 38, 111).
        grid.frame_cells[i] = make_cell('x', r, g, b, g, b, r, 0);
    }
    // The second pass meets the same colours again, so a remembered match that was overwritten or
    // mixed up with another colour's would differ from the direct search.
    for (int pass = 0; pass < 2; ++pass) {
        fill_legacy_cells(legacy, grid, 256, 64);
        for (int i = 0; i < 256 * 64; ++i) {
            const Cell& cell = grid.frame_cells[i];
            int expected = nearest_console_colour(cell.bg[0], cell.bg[1], cell.bg[2]) * 16 +
                           nearest_console_colour(cell.fg[0], cell.fg[1], cell.fg[2]);
            // ASSERT stops at the first wrong cell instead of reporting up to 16384 of them.
            ASSERT_EQ(legacy.cells[i].attributes, expected) << "cell " << i << " pass " << pass;
        }
    }
}

TEST(ConsolePalette, ReportedTableIsReadAsRedGreenBlue) {
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    EXPECT_EQ(vga.rgb[1][0], 0);
    EXPECT_EQ(vga.rgb[1][2], 128) << "index 1 is blue";
    EXPECT_EQ(vga.rgb[4][0], 128) << "index 4 is red";
    const ConsolePalette campbell = palette_from_colour_table(kCampbellTable);
    // This entry has three different channel values, so any exchange of two channels would fail
    // here.
    EXPECT_EQ(campbell.rgb[6][0], 193);
    EXPECT_EQ(campbell.rgb[6][1], 156);
    EXPECT_EQ(campbell.rgb[6][2], 0);
}

TEST(ConsolePalette, OnlyATableOfSixteenDifferentColoursIsUsed) {
    EXPECT_TRUE(colour_table_usable(kVgaTable));
    EXPECT_TRUE(colour_table_usable(kCampbellTable));
    const uint32_t all_black[16] = {};
    EXPECT_FALSE(colour_table_usable(all_black));
    uint32_t one_twice[16];
    for (int index = 0; index < 16; ++index) one_twice[index] = kVgaTable[index];
    // Entry 15 now repeats entry 7 in its low 24 bits, and one such pair is enough to make the
    // table unusable.
    one_twice[15] = kVgaTable[7] | 0xFF000000u;  // the unused high byte does not make it differ
    EXPECT_FALSE(colour_table_usable(one_twice));
}

TEST(ConsolePalette, MatchesAgainstTheColoursTheConsoleShows) {
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    const ConsolePalette campbell = palette_from_colour_table(kCampbellTable);
    // The sixteen colours of a usable table differ, so each entry is the only one at distance zero
    // from itself and must be its own match.
    for (const ConsolePalette* palette : {&vga, &campbell, &kFixedConsolePalette}) {
        for (int index = 0; index < 16; ++index) {
            const uint8_t* rgb = palette->rgb[index];
            EXPECT_EQ(nearest_console_colour(*palette, rgb[0], rgb[1], rgb[2]), index) << "its own colour " << index;
        }
    }
    struct Case {
        uint8_t r, g, b;
        int vga, campbell, fixed;
    };
    const Case cases[] = {
        {255, 0, 0, 12, 4, 4},          // pure red: VGA's bright red, Campbell's red
        {128, 128, 0, 6, 6, 6},         // olive
        {170, 155, 100, 8, 8, 6},       // the idle crosshair
        {255, 200, 75, 14, 14, 14},     // plain text
        {0, 0, 128, 1, 0, 0},           // navy: Campbell's blue is far lighter
        {255, 255, 255, 15, 15, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_console_colour(vga, c.r, c.g, c.b), c.vga) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(nearest_console_colour(campbell, c.r, c.g, c.b), c.campbell)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(nearest_console_colour(c.r, c.g, c.b), c.fixed) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        // The form without a palette and the fixed palette passed explicitly must give the same
        // index.
        EXPECT_EQ(nearest_console_colour(kFixedConsolePalette, c.r, c.g, c.b), c.fixed);
    }
}

TEST(ConsolePalette, HueFamiliesAreSixthsOfTheColourWheelAndGreysHaveNone) {
    struct Case {
        uint8_t r, g, b;
        int family;
    };
    // Each family spans 60 degrees centred on its pure hue, so red covers 330 up to 30 and wraps
    // through zero. Chroma is the largest channel minus the smallest, and below 40 a colour counts
    // as grey: (244, 240, 213) has 244 - 213 = 31.
    const Case cases[] = {
        {255, 0, 0, 0},     {210, 120, 65, 0},  // red; the hit number's brown (hue 23)
        {255, 128, 0, 1},   {255, 255, 0, 1},   // orange (hue 30) starts yellow's sixth
        {128, 128, 0, 1},   {0, 255, 0, 2},     {70, 255, 105, 2},  {0, 128, 128, 3},
        {75, 150, 255, 4},  {0, 55, 218, 4},    {255, 0, 255, 5},   {255, 0, 128, 5},
        {255, 0, 127, 0},   // hue 330.1: back in red's sixth
        {0, 0, 0, kNoHueFamily},           {128, 128, 128, kNoHueFamily},
        {244, 240, 213, kNoHueFamily},     // the fixed table's white: chroma 31
        {100, 60, 139, 5},                 // chroma 79
        {100, 100, 139, kNoHueFamily},     // chroma 39
        {100, 100, 140, 4},                // chroma 40, the least with a hue
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hue_family(c.r, c.g, c.b), c.family) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(ConsolePalette, TextColoursKeepTheirHueFamilyInEveryPalette) {
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    const ConsolePalette campbell = palette_from_colour_table(kCampbellTable);
    ConsolePalette no_reds = vga;  // a scheme whose reds were all made grey
    // Equal channels have zero chroma, so indices 4 and 12 leave red's family and no entry of this
    // palette is left in it.
    for (int index : {4, 12}) no_reds.rgb[index][0] = no_reds.rgb[index][1] = no_reds.rgb[index][2] = 96;
    struct Case {
        const char* name;
        const ConsolePalette* palette;
        uint8_t r, g, b;
        int nearest, keeping_hue;
    };
    // Matching by hue considers only entries in the colour's own family. It falls back to the
    // plain nearest when the colour is grey, as with (100, 100, 100), or when the family has no
    // entry, as in no_reds.
    const Case cases[] = {
        {"brown under VGA: grey is nearest, bright red keeps it red", &vga, 210, 120, 65, 8, 12},
        {"brown under Campbell", &campbell, 210, 120, 65, 12, 12},
        {"brown under the fixed table", &kFixedConsolePalette, 210, 120, 65, 12, 12},
        {"red under VGA", &vga, 255, 75, 65, 12, 12},
        {"plain text under VGA", &vga, 255, 200, 75, 14, 14},
        {"grey: the nearest of all", &vga, 100, 100, 100, 8, 8},
        {"no red in the palette: the nearest of all", &no_reds, 210, 120, 65, 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_console_colour(*c.palette, c.r, c.g, c.b), c.nearest) << c.name;
        EXPECT_EQ(console_colour_keeping_hue(*c.palette, c.r, c.g, c.b), c.keeping_hue) << c.name;
    }
}

TEST(ConsolePalette, OnlyTextColoursKeepTheirHueAndTheFixedTableGivesTodaysMatches) {
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    for (const Cell& style : kTextStyles) {
        EXPECT_TRUE(is_text_colour(style.fg));
        EXPECT_EQ(legacy_console_colour(kFixedConsolePalette, style.fg),
                  nearest_console_colour(style.fg[0], style.fg[1], style.fg[2]))
            << "the fixed table's match of " << int(style.fg[0]) << "," << int(style.fg[1]) << "," << int(style.fg[2]);
        EXPECT_NE(hue_family(style.fg[0], style.fg[1], style.fg[2]), kNoHueFamily);
        // Under VGA the index may differ from the plain nearest, so the test compares hue families
        // and not index numbers.
        const int shown = legacy_console_colour(vga, style.fg);
        EXPECT_EQ(hue_family(vga.rgb[shown][0], vga.rgb[shown][1], vga.rgb[shown][2]),
                  hue_family(style.fg[0], style.fg[1], style.fg[2]));
    }
    // One step of blue away from the text brown (210, 120, 65) is enough to lose the hue rule, so
    // text colours are recognised by exact value.
    const uint8_t near_brown[3] = {210, 120, 66};  // a scene colour: the plain nearest, grey
    EXPECT_FALSE(is_text_colour(near_brown));
    EXPECT_EQ(legacy_console_colour(vga, near_brown), 8);
}

TEST_F(CellFrameTest, LegacyTextCellsKeepTheirHueWhereTheSceneTakesTheNearest) {
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    fill(3, 1, make_cell(':', 210, 120, 66, 0, 0, 0, 0));
    // The table entry supplies the text colours, and the glyph is set separately. The scene cells
    // on either side use a brown that is not a text colour.
    grid.frame_cells[1] = kTextStyles[5];
    grid.frame_cells[1].glyph = '7';
    for (int pass = 0; pass < 2; ++pass) {  // matched, then remembered
        fill_legacy_cells(legacy, grid, 3, 1, vga);
        // On the second pass both matches may come from memory, and the scene's grey 8 and the
        // text's bright red 12 must still not be confused.
        EXPECT_EQ(legacy.cells[0].attributes, 0 * 16 + 8) << "pass " << pass;
        EXPECT_EQ(legacy.cells[1].attributes, 0 * 16 + 12) << "pass " << pass;
    }
    fill_legacy_cells(legacy, grid, 3, 1);
    EXPECT_EQ(legacy.cells[1].attributes, 0 * 16 + 12);
}

TEST_F(CellFrameTest, LegacyCellsFollowAChangeOfPalette) {
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    fill(3, 1, make_cell('x', 255, 0, 0, 0, 0, 128, 0));
    fill_legacy_cells(legacy, grid, 3, 1);
    EXPECT_EQ(legacy.cells[0].attributes, 0 * 16 + 4);
    // Under the fixed table this navy background matches 0 and the red 4. VGA gives 1 and 12, so
    // the attribute goes from 4 to 1 * 16 + 12 = 28, and the last fill must bring it back to 4.
    fill_legacy_cells(legacy, grid, 3, 1, vga);
    EXPECT_EQ(legacy.cells[0].attributes, 1 * 16 + 12) << "remembered matches of the other palette are dropped";
    fill_legacy_cells(legacy, grid, 3, 1);
    EXPECT_EQ(legacy.cells[0].attributes, 0 * 16 + 4);
}

TEST_F(CellFrameTest, CentreGlyphStandsApartFromItsBackgroundAndTheGlyphsBeside) {
    const ConsolePalette vga = palette_from_colour_table(kVgaTable);
    const Cell dots = make_cell(':', 125, 117, 102, 21, 19, 17, 0);       // VGA grey on black
    const Cell warm_dots = make_cell(':', 150, 118, 70, 21, 19, 17, 0);   // fixed dark yellow
    const Cell grey_blank = make_cell(' ', 0, 0, 0, 120, 118, 110, 0);    // VGA grey, no glyph
    struct Case {
        const char* name;
        const ConsolePalette* palette;
        Cell around;
        Cell centre;
        int attributes;
    };
    // A twin is the same colour with its brightness bit flipped, such as 8 and 0 or 6 and 14. In
    // the first case the '+' matches 8 like the dots beside it, and its twin 0 is the background,
    // so white 15 is used. In the second, 6 equals the neighbours and the twin 14 is free.
    const Case cases[] = {
        {"grey + among grey dots on black: twin is black, so white", &vga, dots,
         make_cell('+', 170, 155, 100, 21, 19, 17, 0), 0 * 16 + 15},
        {"dark yellow + among dark yellow dots: bright twin", &kFixedConsolePalette, warm_dots,
         make_cell('+', 170, 155, 100, 21, 19, 17, 0), 0 * 16 + 14},
        {"red + among grey dots: kept", &vga, dots, make_cell('+', 255, 40, 40, 21, 19, 17, 0), 0 * 16 + 12},
        {"grey + on grey, nothing beside: dark twin", &vga, grey_blank,
         make_cell('+', 170, 155, 100, 120, 118, 110, 0), 8 * 16 + 0},
        {"no glyph in the centre: kept", &vga, dots, make_cell(' ', 125, 117, 102, 21, 19, 17, 0), 0 * 16 + 8},
    };
    for (const Case& c : cases) {
        fill(3, 3, c.around);
        // Index 4 is row 1, column 1 of the 3 by 3 grid, its centre.
        grid.frame_cells[4] = c.centre;
        fill_legacy_cells(legacy, grid, 3, 3, *c.palette);
        // This step adjusts the finished attributes, so it has to follow the fill, which would
        // overwrite its result.
        keep_crosshair_apart(legacy, 3, 3);
        EXPECT_EQ(legacy.cells[4].attributes, c.attributes) << c.name;
        const Cell& around = c.around;
        // The surrounding colours here are scene colours, so their expected attribute comes from
        // the plain nearest match.
        const int plain = nearest_console_colour(*c.palette, around.bg[0], around.bg[1], around.bg[2]) * 16 +
                          nearest_console_colour(*c.palette, around.fg[0], around.fg[1], around.fg[2]);
        for (int i : {0, 3, 5, 8}) EXPECT_EQ(legacy.cells[i].attributes, plain) << c.name << ": only the centre changes";
    }
}
