// The escape text of a frame, in either order and drawn with wrapping off or on, leaves
// exactly the frame's cells on the terminal: decoded here by a small screen model over a
// walk, a resize, a redraw after the screen was lost and a menu.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cell_frame.h"
#include "console/tmux_frame.h"
#include "core/game.h"
#include "core/records.h"
#include "game/run_setup.h"
#include "game/scripted_walk.h"
#include "render/frame_render.h"
#include "screen_model.h"
#include "test_game.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// The encoded frame, kept here as the game keeps its own.
EscapeFrameText frame_text;

constexpr char kClearScreen[] = "\x1b[2J";

Cell make_cell(char glyph, uint32_t fg, uint32_t bg, uint8_t style) {
    return Cell{static_cast<uint8_t>(glyph),
                {static_cast<uint8_t>(fg >> 16), static_cast<uint8_t>(fg >> 8), static_cast<uint8_t>(fg)},
                {static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)},
                style};
}

// How a channel's frames reach its terminal: the changed cells alone (after a clear for
// a full frame), or the whole output drawn with wrapping on, clear and marks included.
enum class Drawing { kChanges, kWrappedOutput };

// One way of sending frames: its own record of what was sent, its own terminal.
struct Channel {
    FrameEncoding encoding;
    Drawing drawing;
    std::vector<Cell> sent;
    ScreenModel screen;
    uint64_t bytes_sent = 0;

    Channel(FrameEncoding how, Drawing drawn, int terminal_width, int terminal_height)
        : encoding(how), drawing(drawn), sent(kMaxFrameCells), screen(terminal_width, terminal_height) {}

    // Sends the grid's current frame as the game does: all of it after a clear, or the
    // changed cells.
    void send(int width, int height, bool full) {
        std::vector<uint8_t> out(kTmuxFrameOutputCapacity);
        uint32_t length;
        if (drawing == Drawing::kWrappedOutput) {
            length = encode_tmux_frame_output(grid.frame_cells, sent.data(), width, height, full, true, encoding,
                                                 out.data());
            ASSERT_LE(length, kTmuxFrameOutputCapacity);
        } else {
            if (full) {
                ASSERT_EQ(screen.feed(kClearScreen), "");
            }
            length = encode_frame_changes(grid.frame_cells, sent.data(), width, height, !full, encoding, out.data());
            ASSERT_LE(length, kEscapeFrameCapacity);
            bytes_sent += length;
        }
        ASSERT_EQ(screen.feed(out.data(), length), "");
        EXPECT_FALSE(screen.wrapping()) << "wrapping is left on after the frame";
    }

    // The screen shows the grid's frame in its top-left corner, cell for cell.
    void expect_shows_frame(int width, int height, const std::string& when) const {
        int wrong = 0;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                ScreenCell want = screen_cell_of(grid.frame_cells[row * width + column]);
                if (screen.at(row, column) == want) continue;
                if (++wrong <= 3) {
                    ADD_FAILURE() << when << ": cell row " << row << " column " << column << " shows '"
                                  << screen.at(row, column).glyph << "', want '" << want.glyph << "'";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << when << (encoding == FrameEncoding::kRowOrder ? " (row order" : " (smallest")
                            << (drawing == Drawing::kWrappedOutput ? ", wrapping on)" : ")");
    }
};

class FrameEncodingTest : public ::testing::Test, protected TestGame {
protected:
    void SetUp() override {
        grid = {};
        game.flow = {};
        new_game(game.run, game.player);
    }
};

struct TerminalCase {
    const char* name;
    int width;
    int height;
    int extra_columns;  // a terminal wider than the frame: the cursor moves on past the last column
};

}  // namespace

TEST_F(FrameEncodingTest, WalkResizeLostScreenAndMenuShowTheFrameInBothOrdersWithWrappingOffAndOn) {
    const TerminalCase cases[] = {{"120x40", 120, 40, 0}, {"120x40 in a wider terminal", 120, 40, 7},
                                  {"smallest frame", 20, 6, 0}, {"80x24", 80, 24, 3}};
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(game.run, game.player);
        game.flow = {};
        const int columns = c.width + c.extra_columns;
        Channel smallest(FrameEncoding::kSmallest, Drawing::kChanges, columns, c.height);
        Channel in_order(FrameEncoding::kRowOrder, Drawing::kChanges, columns, c.height);
        Channel smallest_wrapping(FrameEncoding::kSmallest, Drawing::kWrappedOutput, columns, c.height);
        Channel in_order_wrapping(FrameEncoding::kRowOrder, Drawing::kWrappedOutput, columns, c.height);
        Channel* channels[] = {&smallest, &in_order, &smallest_wrapping, &in_order_wrapping};
        int width = c.width, height = c.height;
        for (int frame = 0; frame < 40; ++frame) {
            if (frame > 0) scripted_walk_step(game.run, game.player, frame);
            bool full = frame == 0;
            if (frame == 15) {
                // The terminal shrank: a new screen of unknown content, cleared and redrawn.
                width = c.width * 3 / 4;
                height = c.height - 2;
                for (Channel* channel : channels) channel->screen = ScreenModel(width, height);
                full = true;
            } else if (frame == 25) {
                // Back from a stop: what the screen showed was lost.
                uint32_t seed = 77;
                for (Channel* channel : channels) channel->screen.scramble(seed += 14);
                full = true;
            }
            game.flow.menu_screen = frame >= 30 && frame < 35 ? kMenuMain : kMenuNone;
            game.flow.menu_cursor = 1;
            render_frame(game, grid, width, height);
            for (Channel* channel : channels) {
                channel->send(width, height, full);
                channel->expect_shows_frame(width, height, "frame " + std::to_string(frame));
            }
            if (HasFailure()) return;
        }
        // Walking frames repaint nearly every cell in a few thousand looks: grouped by look
        // they take well under half the bytes.
        if (c.width >= 80) {
            EXPECT_LT(smallest.bytes_sent * 2, in_order.bytes_sent);
        }
    }
}

TEST_F(FrameEncodingTest, DistantCellsOfOneLookShareOneColourSequence) {
    grid.frame_width = 30;
    grid.frame_height = 2;
    for (int i = 0; i < 60; ++i) grid.frame_cells[i] = make_cell(' ', 0, 0, 0);
    encode_escape_frame(grid, frame_text, 30, 2, false);
    grid.frame_cells[2] = make_cell('x', 0x010203, 0x040506, 0);
    grid.frame_cells[23] = make_cell('y', 0x010203, 0x040506, 0);
    grid.frame_cells[30 + 23] = make_cell('z', 0x010203, 0x040506, 0);
    encode_escape_frame(grid, frame_text, 30, 2, true);
    std::string text(reinterpret_cast<const char*>(frame_text.bytes), frame_text.length);
    // One sequence for the style and both colours; then an absolute first move, a step
    // right and a step down.
    EXPECT_EQ(text, "\x1b[22;38;2;1;2;3;48;2;4;5;6m\x1b[1;3Hx\x1b[20Cy\x1b[B\x1b[Dz\x1b[0m");
}

TEST_F(FrameEncodingTest, ShortGapsAreWrittenThroughWhenTheSkippedCellsAreRedrawnLater) {
    // a b a on one row, a and b of different looks: the gap over b costs one byte and b's
    // own group puts it right afterwards.
    grid.frame_width = 3;
    grid.frame_height = 1;
    const Cell a = make_cell('a', 0x101010, 0x202020, 0);
    const Cell b = make_cell('b', 0xF0F0F0, 0x202020, 1);
    grid.frame_cells[0] = a;
    grid.frame_cells[1] = b;
    grid.frame_cells[2] = a;
    encode_escape_frame(grid, frame_text, 3, 1, false);
    std::string text(reinterpret_cast<const char*>(frame_text.bytes), frame_text.length);
    EXPECT_EQ(text, "\x1b[22;38;2;16;16;16;48;2;32;32;32m\x1b[1Haba\x1b[1;38;2;240;240;240m\x1b[1;2Hb\x1b[0m");
    ScreenModel screen(3, 1);
    ASSERT_EQ(screen.feed(text), "");
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(screen.at(0, column), screen_cell_of(grid.frame_cells[column])) << column;
    }
}

TEST_F(FrameEncodingTest, EveryCellItsOwnLookIsSentInRowOrder) {
    // Grouping cannot pay here: the game's choice is byte for byte the row order.
    constexpr int kWidth = 40, kHeight = 5;
    grid.frame_width = kWidth;
    grid.frame_height = kHeight;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        grid.frame_cells[i] = make_cell('#', static_cast<uint32_t>(i) * 977u, 0x000100u * static_cast<uint32_t>(i), 0);
    }
    encode_escape_frame(grid, frame_text, kWidth, kHeight, false, FrameEncoding::kRowOrder);
    std::string row_order(reinterpret_cast<const char*>(frame_text.bytes), frame_text.length);
    encode_escape_frame(grid, frame_text, kWidth, kHeight, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame_text.bytes), frame_text.length), row_order);
}

TEST_F(FrameEncodingTest, LargestFrameOfFewLooksStaysWithinItsText) {
    // A full redraw of the largest frame in two alternating looks, and an unchanged frame.
    for (int i = 0; i < kMaxFrameCells; ++i) {
        grid.frame_cells[i] = make_cell('#', (i & 1) ? 0xFFFFFF : 0x646464, (i & 1) ? 0xFFFFFF : 0x646464,
                                             static_cast<uint8_t>(i & 1));
    }
    encode_escape_frame(grid, frame_text, kMaxFrameWidth, kMaxFrameHeight, false);
    EXPECT_LE(frame_text.length, kEscapeFrameCapacity);
    ScreenModel screen(kMaxFrameWidth, kMaxFrameHeight);
    ASSERT_EQ(screen.feed(frame_text.bytes, frame_text.length), "");
    EXPECT_EQ(screen.at(kMaxFrameHeight - 1, kMaxFrameWidth - 1), screen_cell_of(grid.frame_cells[kMaxFrameCells - 1]));
    EXPECT_EQ(screen.at(17, 300), screen_cell_of(grid.frame_cells[17 * kMaxFrameWidth + 300]));
    encode_escape_frame(grid, frame_text, kMaxFrameWidth, kMaxFrameHeight, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame_text.bytes), frame_text.length), "\x1b[0m");
}

namespace {

// Feeds text to the screen one sequence or glyph at a time. Returns how many colour
// sequences it held, and whether the glyphs after each came in row order, as the cells of
// one look group do: a look split into two groups starts over after the first.
struct LookRuns {
    int colour_sequences = 0;
    bool each_in_row_order = true;
};

LookRuns feed_by_look_runs(ScreenModel& screen, const std::string& text) {
    LookRuns runs;
    int last_in_run = -1;
    for (size_t at = 0; at < text.size();) {
        size_t end = at + 1;
        if (text[at] == '\x1b') {
            end = text.find_first_not_of("0123456789;", at + 2);
            if (end == std::string::npos) break;
            ++end;
            if (text[end - 1] == 'm') {
                ++runs.colour_sequences;
                last_in_run = -1;
            }
        } else {
            int index = screen.cursor_row() * screen.width() + screen.cursor_column();
            runs.each_in_row_order = runs.each_in_row_order && index > last_in_run;
            last_in_run = index;
        }
        EXPECT_EQ(screen.feed(text.substr(at, end - at)), "") << "at " << at;
        at = end;
    }
    return runs;
}

}  // namespace

TEST_F(FrameEncodingTest, EveryLookOfAFrameOfManyLooksIsOneGroup) {
    // Far more looks than the encoder's small look table holds, each on a few cells far
    // apart, in frames that fill it to different depths: looks it drops must be found
    // again, never made a second group, and every frame must still show right.
    for (int look_count : {3000, 12000, 24000}) {
        SCOPED_TRACE(look_count);
        for (int i = 0; i < kMaxFrameCells; ++i) {
            uint32_t look = static_cast<uint32_t>(i) * 7919u % static_cast<uint32_t>(look_count);
            grid.frame_cells[i] = make_cell(static_cast<char>('!' + i % 90), look * 613u, look ^ 0x5A5A5Au,
                                            static_cast<uint8_t>(look & 1));
        }
        encode_escape_frame(grid, frame_text, kMaxFrameWidth, kMaxFrameHeight, false);
        std::string text(reinterpret_cast<const char*>(frame_text.bytes), frame_text.length);
        ScreenModel screen(kMaxFrameWidth, kMaxFrameHeight);
        LookRuns runs = feed_by_look_runs(screen, text);
        EXPECT_EQ(runs.colour_sequences, look_count + 1);  // each look once, then the reset
        EXPECT_TRUE(runs.each_in_row_order);
        int wrong = 0;
        for (int i = 0; i < kMaxFrameCells; ++i) {
            wrong += !(screen.at(i / kMaxFrameWidth, i % kMaxFrameWidth) == screen_cell_of(grid.frame_cells[i]));
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(FrameEncodingTest, FrameOutputWrapsTheFrameInTheMarksAndClearsOnlyForAFullOne) {
    grid.frame_width = 2;
    grid.frame_height = 1;
    grid.frame_cells[0] = make_cell('a', 0x010101, 0x020202, 0);
    grid.frame_cells[1] = make_cell('b', 0x010101, 0x020202, 0);
    std::vector<uint8_t> out(kFrameOutputCapacity);
    const std::string frame = "\x1b[1;1H\x1b[22m\x1b[38;2;1;1;1m\x1b[48;2;2;2;2mab\x1b[0m";
    const struct {
        bool full;
        bool synchronized;
        std::string expected;
    } cases[] = {
        {true, true, "\x1b[?2026h\x1b[2J" + frame + "\x1b[?2026l"},
        {true, false, "\x1b[2J" + frame},
        {false, true, "\x1b[?2026h\x1b[0m\x1b[?2026l"},  // nothing changed since
        {false, false, "\x1b[0m"},
    };
    for (const auto& c : cases) {
        std::vector<Cell> sent(kMaxFrameCells);
        if (!c.full) std::copy(grid.frame_cells, grid.frame_cells + 2, sent.begin());
        uint32_t length = encode_frame_output(grid.frame_cells, sent.data(), 2, 1, c.full, c.synchronized,
                                              FrameEncoding::kRowOrder, out.data());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), length), c.expected)
            << "full " << c.full << " synchronized " << c.synchronized;
    }
}

TEST_F(FrameEncodingTest, WrappedOutputTurnsWrappingOnAroundAFrameThatWritesCells) {
    grid.frame_width = 2;
    grid.frame_height = 1;
    grid.frame_cells[0] = make_cell('a', 0x010101, 0x020202, 0);
    grid.frame_cells[1] = make_cell('b', 0x010101, 0x020202, 0);
    const struct {
        bool full;
        bool changed;
        bool synchronized;
        bool wrapped;  // a frame that writes no cell is sent as small as ever
    } cases[] = {
        {true, true, true, true},    {true, true, false, true},    {false, true, true, true},
        {false, true, false, true},  {false, false, true, false},  {false, false, false, false},
        {true, false, false, true},  // a full frame writes every cell
    };
    for (const auto& c : cases) {
        std::vector<Cell> sent(kMaxFrameCells);
        if (!c.changed) std::copy(grid.frame_cells, grid.frame_cells + 2, sent.begin());
        std::vector<Cell> sent_plain = sent;
        std::vector<uint8_t> plain(kFrameOutputCapacity);
        uint32_t plain_length = encode_frame_output(grid.frame_cells, sent_plain.data(), 2, 1, c.full,
                                                    c.synchronized, FrameEncoding::kSmallest, plain.data());
        std::vector<uint8_t> out(kTmuxFrameOutputCapacity);
        uint32_t length = encode_tmux_frame_output(grid.frame_cells, sent.data(), 2, 1, c.full, c.synchronized,
                                                      FrameEncoding::kSmallest, out.data());
        std::string frame(reinterpret_cast<const char*>(plain.data()), plain_length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), length),
                  c.wrapped ? "\x1b[?7h" + frame + "\x1b[?7l" : frame)
            << "full " << c.full << " changed " << c.changed << " synchronized " << c.synchronized;
        EXPECT_EQ(std::memcmp(sent.data(), grid.frame_cells, 2 * sizeof(Cell)), 0) << "sent cells not recorded";
    }
}

TEST(TmuxFrame, ShortMovesDownAndLeftAreSpelledAsVerticalTabsAndBackspaces) {
    const struct {
        std::string text;
        std::string spelled;
    } cases[] = {
        {"\x1b[B", "\v"},
        {"a\x1b[2Bb\x1b[3Bc", "a\v\vb\v\v\vc"},
        {"\x1b[D\x1b[1D\x1b[2D\x1b[3D", "\b\b\b\b\b\b\b"},
        // Longer moves would grow; other sequences are not moves down or left.
        {"\x1b[4B\x1b[12D\x1b[C\x1b[2C\x1b[A", "\x1b[4B\x1b[12D\x1b[C\x1b[2C\x1b[A"},
        {"\x1b[3;2H\x1b[3H\x1b[38;2;1;2;3m\x1b[0m", "\x1b[3;2H\x1b[3H\x1b[38;2;1;2;3m\x1b[0m"},
        {"\x1b[?2026h\x1b[?7l", "\x1b[?2026h\x1b[?7l"},
        // A sequence cut off at the end is left as it is.
        {"x\x1b[2", "x\x1b[2"},
        {"x\x1b[", "x\x1b["},
        {"x\x1b", "x\x1b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> text(c.text.begin(), c.text.end());
        uint32_t length = spell_short_moves_as_controls(text.data(), static_cast<uint32_t>(text.size()));
        EXPECT_EQ(std::string(text.begin(), text.begin() + length), c.spelled) << "from " << c.text.size() << " bytes";
    }
}

TEST(ScreenModelControls, VerticalTabAndBackspaceMoveOnlyWhereTheyMatchARelativeMove) {
    // A 3 x 2 screen.
    const struct {
        const char* name;
        std::string text;
        bool taken;
    } cases[] = {
        {"vertical tab and backspace inside the screen", "\x1b[Hab\v\bc", true},
        {"vertical tab on the last row", "\x1b[2;1H\v", false},
        {"newline, which a tty may turn into two", "\x1b[H\n", false},
        {"backspace in the first column", "\x1b[1;1H\b", false},
    };
    for (const auto& c : cases) {
        ScreenModel screen(3, 2);
        EXPECT_EQ(screen.feed(c.text).empty(), c.taken) << c.name;
    }
    ScreenModel screen(3, 2);
    ASSERT_EQ(screen.feed("\x1b[Hab\v\bc"), "");
    EXPECT_EQ(screen.at(1, 1).glyph, 'c') << "a vertical tab keeps the column, a backspace steps back one";
}

TEST(ScreenModelWrapping, AfterTheLastColumnWithWrappingOnOnlyAnAbsoluteColumnIsTaken) {
    // A 3-column row filled to its last column, then what follows.
    const struct {
        const char* name;
        std::string after;
        bool taken;
    } cases[] = {
        {"glyph", "d", false},
        {"step left", "\x1b[Dd", false},
        {"step right", "\x1b[Cd", false},
        {"step down", "\x1b[Bd", false},
        {"backspace", "\bd", false},
        {"vertical tab", "\vd", false},
        {"colour, then glyph", "\x1b[38;2;1;2;3md", false},
        {"absolute position", "\x1b[2;1Hd", true},
        {"colour, then absolute position", "\x1b[38;2;1;2;3m\x1b[2;3Hd", true},
        {"absolute column", "\x1b[1Gd", true},
        {"next line", "\x1b[Ed", true},
        {"wrapping off again", "\x1b[?7ld", true},
    };
    for (const auto& c : cases) {
        ScreenModel screen(3, 2);
        std::string error = screen.feed("\x1b[?7h\x1b[1;1Habc" + c.after);
        EXPECT_EQ(error.empty(), c.taken) << c.name << ": " << error;
    }
    // With wrapping off the last column is simply written again.
    ScreenModel screen(3, 2);
    ASSERT_EQ(screen.feed("\x1b[1;1Habcd"), "");
    EXPECT_EQ(screen.at(0, 2).glyph, 'd');
}
