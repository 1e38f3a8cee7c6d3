/*
 * Draws small frames into the shared grid, reduces them to sixteen colours with fill_legacy_cells,
 * encodes the result with encode_legacy_sgr_frame and examines the escape text. The fill must come
 * before the encode, which works from the cells it filled. The fixture clears the grid and the
 * text length because these globals outlive a single test.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/cell_frame.h"
#include "console/legacy_sgr.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

LegacyCells legacy_cells;
LegacySgrFrameText legacy_text;

std::string legacy_text_string() { return std::string(reinterpret_cast<const char*>(legacy_text.bytes), legacy_text.length); }

// Console colours hold blue in bit 0 and red in bit 2, SGR colours the reverse, so 1 becomes 4.
// Bright colours add 60, so 9 gives 64, which is code 94 as a foreground.
TEST(SgrColourOffset, ReordersConsoleColoursIntoSgrColours) {
    // Console: black, blue, green, cyan, red, magenta, yellow, white, then bright.
    const uint32_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 60, 64, 62, 66, 61, 65, 63, 67};
    for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(sgr_colour_offset(colour), expected[colour]) << colour;
}

class LegacySgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid = {};
        legacy_text.length = 0;
    }
    void set(int index, char glyph, Cell colours) {
        colours.glyph = static_cast<uint8_t>(glyph);
        grid.frame_cells[index] = colours;
    }
};

TEST_F(LegacySgrTest, EveryRowIsPositionedAndColoursAreSentOnlyWhenTheyChange) {
    const Cell text = kTextStyles[0];  // maps to bright yellow on black
    const Cell red = {0, {255, 0, 0}, {35, 57, 105}, 1};  // red on blue, bold not shown
    set(0, 'A', text);
    set(1, 'B', text);
    set(2, 'C', red);
    set(3, 'D', red);
    set(4, 'E', red);
    set(5, 'F', text);
    // With three columns, index 3 ('D') is the first cell of the second row. The red set for 'C'
    // is still in force there, so no colour code comes before 'D'.
    fill_legacy_cells(legacy_cells, grid, 3, 2);
    encode_legacy_sgr_frame(legacy_text, legacy_cells, 0, 0, 3, 2);
    EXPECT_EQ(legacy_text_string(),
              "\x1b[1;1H\x1b[93;40mAB\x1b[31;44mC"
              "\x1b[2;1HDE\x1b[93;40mF\x1b[0m");
}

TEST_F(LegacySgrTest, FrameStartsAtTheWindowsTopLeftAndContainsOnlySixteenColourCodes) {
    for (int i = 0; i < 20 * 6; ++i) {
        Cell cell = {0, {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), static_cast<uint8_t>(i * 29)},
                     {static_cast<uint8_t>(i * 3), 40, static_cast<uint8_t>(255 - i)}, 0};
        set(i, 'x', cell);
    }
    fill_legacy_cells(legacy_cells, grid, 20, 6);
    // The window position counts from 0 but the escape codes count from 1: left 4 and top 2 give
    // row 3, column 5, and the sixth row is row 8.
    encode_legacy_sgr_frame(legacy_text, legacy_cells, 4, 2, 20, 6);
    std::string frame = legacy_text_string();
    ASSERT_EQ(frame.rfind("\x1b[3;5H", 0), 0u);
    EXPECT_NE(frame.find("\x1b[8;5H"), std::string::npos);
    // Every SGR is "fg;bg" with fg in 30-37/90-97 and bg in 40-47/100-107, or the reset.
    size_t at = 0;
    int colour_codes = 0;
    while ((at = frame.find("\x1b[", at)) != std::string::npos) {
        size_t end = frame.find_first_of("Hm", at);
        ASSERT_NE(end, std::string::npos);
        if (frame[end] == 'm') {
            std::string codes = frame.substr(at + 2, end - at - 2);
            if (codes != "0") {
                int fg = std::stoi(codes.substr(0, codes.find(';')));
                int bg = std::stoi(codes.substr(codes.find(';') + 1));
                EXPECT_TRUE((fg >= 30 && fg <= 37) || (fg >= 90 && fg <= 97)) << codes;
                EXPECT_TRUE((bg >= 40 && bg <= 47) || (bg >= 100 && bg <= 107)) << codes;
                ++colour_codes;
            }
        }
        // The search resumes at the terminator, past the sequence just read, so the loop moves on
        // each time.
        at = end;
    }
    EXPECT_GT(colour_codes, 1);
}

}  // namespace
