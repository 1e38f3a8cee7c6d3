#pragma once
#include <cstddef>
#include <cstdint>

// One character cell of the frame. The encoder compares cells as whole 8-byte values.
struct Cell {
    uint8_t glyph;  // one byte of the console's code page
    uint8_t fg[3];  // red, green, blue
    uint8_t bg[3];
    uint8_t style;  // 0 normal weight, anything else bold
};
static_assert(sizeof(Cell) == 8);
static_assert(offsetof(Cell, fg) == 1 && offsetof(Cell, bg) == 4 && offsetof(Cell, style) == 7);

constexpr int kMaxFrameWidth = 512;
constexpr int kMaxFrameHeight = 160;
constexpr int kMaxFrameCells = kMaxFrameWidth * kMaxFrameHeight;

// The frame being built and what the escape encoder last sent. Held by whoever draws and
// presents frames (the game session holds the one of play, static, for the process
// lifetime) and handed to the render, the text drawing and the encoders; main thread only.
// Both arrays use the current frame width as their row stride.
struct CellGrid {
    Cell frame_cells[kMaxFrameCells];
    int32_t frame_width;
    int32_t frame_height;
    Cell sent_cells[kMaxFrameCells];  // written only by the escape encoders
};

// Worst full frame of escape text: 44 bytes a cell (style, two colours, glyph), 10 bytes of
// cursor positioning a row and the closing reset.
constexpr uint32_t kEscapeFrameCapacity = 3936256;
static_assert(kMaxFrameCells * 44u + kMaxFrameHeight * 10u + 4u <= kEscapeFrameCapacity);

// One frame's escape text, kept by whoever writes or inspects it.
struct EscapeFrameText {
    uint8_t bytes[kEscapeFrameCapacity];
    uint32_t length;
};

constexpr int kTextStyleCount = 6;
// Templates (glyph 0) for drawn text: normal, bold yellow, green, blue, red, brown.
extern const Cell kTextStyles[kTextStyleCount];

// Writes text into the grid from (row, column), clipped at the frame's right edge; rows
// outside the frame draw nothing.
void draw_text(CellGrid& grid, int row, int column, const char* text, int style);

// How a frame's changed cells are ordered in the escape text: the smaller of row order
// and grouped by look (the game's choice), or row order alone.
enum class FrameEncoding : uint8_t { kSmallest, kRowOrder };

// Encodes the width x height cells of frame (row stride width) as escape text into out,
// which holds at least kEscapeFrameCapacity bytes, and returns its length. With
// only_changed, cells equal to sent are skipped; every sent cell is copied into sent.
// The text ends with the colours reset. Main thread only (shared scratch storage).
uint32_t encode_frame_changes(const Cell* frame, Cell* sent, int width, int height, bool only_changed,
                              FrameEncoding encoding, uint8_t* out);

// A frame's output as the game writes it in one piece: with synchronized, inside the
// terminal's begin and end marks (it shows the frame only when complete); with full, the
// screen cleared and every cell sent, else the changed cells. out holds at least
// kFrameOutputCapacity bytes; returns the length.
constexpr uint32_t kFrameOutputCapacity = kEscapeFrameCapacity + 32;
uint32_t encode_frame_output(const Cell* frame, Cell* sent, int width, int height, bool full, bool synchronized,
                             FrameEncoding encoding, uint8_t* out);

// encode_frame_changes of the grid's frame against its sent copy, into out.
void encode_escape_frame(CellGrid& grid, EscapeFrameText& out, int width, int height, bool only_changed,
                         FrameEncoding encoding = FrameEncoding::kSmallest);

// The colours a console shows for its 16 attribute colours (index = console colour:
// 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white, 8..15 their
// bright forms), as red, green, blue.
struct ConsolePalette {
    uint8_t rgb[16][3];
};
static_assert(sizeof(ConsolePalette) == 48);

// What each console colour is taken to show where the console does not report its own
// table (a terminal given 16-colour SGR codes, or a console that does not answer).
extern const ConsolePalette kFixedConsolePalette;

// A console's colour table as Windows reports it (COLORREF words, 0x00BBGGRR).
ConsolePalette palette_from_colour_table(const uint32_t table[16]);
// Whether a reported table can be matched against: its 16 colours all differ (Wine's
// console in a terminal answers with a table of one colour, black).
bool colour_table_usable(const uint32_t table[16]);

// The console colour 0..15 that best shows (r, g, b) among the palette's colours.
int nearest_console_colour(const ConsolePalette& palette, uint8_t red, uint8_t green, uint8_t blue);
// The same against kFixedConsolePalette.
int nearest_console_colour(uint8_t red, uint8_t green, uint8_t blue);

// The family of hue a colour belongs to: 0 red, 1 yellow, 2 green, 3 cyan, 4 blue, 5 magenta
// (60 degrees each, centred on those), or kNoHueFamily for a grey (chroma, the largest
// channel less the smallest, under kLeastHueChroma).
constexpr int kNoHueFamily = -1;
constexpr int kLeastHueChroma = 40;
int hue_family(uint8_t red, uint8_t green, uint8_t blue);
// The nearest of the palette's colours in the colour's own hue family; the nearest of all
// where the colour is grey or the palette has none of its family. A red or brown stays red
// where plain nearness would pick a grey (Wine's VGA colours show brown nearest to grey).
int console_colour_keeping_hue(const ConsolePalette& palette, uint8_t red, uint8_t green, uint8_t blue);
// Whether a colour is one the text styles write in (their foregrounds).
bool is_text_colour(const uint8_t rgb[3]);
// The console colour a legacy cell shows for a colour: text colours keep their hue family
// so the HUD's numbers and lines stand apart from the scene in any palette; all other
// colours take the nearest.
int legacy_console_colour(const ConsolePalette& palette, const uint8_t rgb[3]);

// One legacy console cell, laid out like the Windows CHAR_INFO record (the single-byte
// character in the low byte of the first word, then the attribute word).
struct LegacyCell {
    uint16_t character;
    uint16_t attributes;  // background * 16 + foreground console colour
};
static_assert(sizeof(LegacyCell) == 4);

// One legacy frame's cells (row stride = the frame's width), filled anew for every legacy
// frame and kept by the presenter that writes them out.
struct LegacyCells {
    LegacyCell cells[kMaxFrameCells];
};

// Maps the grid's width x height cells to out (the style is not shown there), each colour
// to its legacy_console_colour in the palette the console shows.
void fill_legacy_cells(LegacyCells& out, const CellGrid& grid, int width, int height, const ConsolePalette& palette);
// The same against kFixedConsolePalette.
void fill_legacy_cells(LegacyCells& out, const CellGrid& grid, int width, int height);

// The crosshair in the centre of the filled cells: where its glyph took the console colour
// of its background or of the glyphs either side, it takes another (its bright or dark twin
// first), so it never vanishes into the scene's dots.
void keep_crosshair_apart(LegacyCells& frame, int width, int height);
