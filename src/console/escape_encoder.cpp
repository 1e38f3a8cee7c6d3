// The escape-sequence encoder. A frame's changed cells go out in one of two orders:
// - row order: left to right, top to bottom, a colour sequence wherever the look changes
//   from one sent cell to the next (the plain form; every terminal takes it in order);
// - grouped by look: all cells of one (foreground, background, style) after a single
//   colour sequence, each reached with the shortest cursor move. A walking frame changes
//   nearly every cell but holds only a few thousand looks, so this is about a third of
//   the bytes, which is what a terminal is slow at.
// Each frame is sent in whichever is smaller; both leave the same cells on the screen.
#include <algorithm>
#include <bit>
#include <cstring>

#include "console/cell_frame.h"

namespace {

// Writes through a cursor: every caller's buffer is proven large enough for the worst
// frame, so no per-byte capacity test is needed.
struct Writer {
    uint8_t* out;

    void byte(char c) { *out++ = static_cast<uint8_t>(c); }
    void bytes(const char* text, size_t count) {
        std::memcpy(out, text, count);
        out += count;
    }
    void number(uint32_t value) {
        if (value >= 100) byte(static_cast<char>('0' + value / 100 % 10));
        if (value >= 10) byte(static_cast<char>('0' + value / 10 % 10));
        byte(static_cast<char>('0' + value % 10));
    }
    void rgb(const uint8_t colour[3]) {
        number(colour[0]);
        byte(';');
        number(colour[1]);
        byte(';');
        number(colour[2]);
    }
    void colour(const char* prefix, const uint8_t colour[3]) {
        bytes(prefix, 7);
        rgb(colour);
        byte('m');
    }
    // A word of text whose length is in its top byte: all eight bytes are stored, and
    // the cursor moves on by the length (the buffers hold the spare bytes).
    void word(uint64_t text) {
        std::memcpy(out, &text, sizeof text);
        out += text >> 56;
    }
    // A parameterised sequence "ESC [ n final", the count left out when it is 1.
    void counted(uint32_t count, char final) {
        bytes("\x1b[", 2);
        if (count != 1) number(count);
        byte(final);
    }
};

constexpr uint32_t digit_count(uint32_t value) {
    return value >= 100 ? 3u : value >= 10 ? 2u : 1u;
}
// Length of "ESC [ n final" with n left out when it is 1.
uint32_t counted_length(uint32_t count) {
    return 3u + (count == 1 ? 0u : digit_count(count));
}

// A remembered colour that no 24-bit colour equals, so the first cell sets everything.
constexpr int32_t kForgotten = -1;

int32_t packed_rgb(const uint8_t rgb[3]) {
    return (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

uint64_t cell_bits(const Cell& cell) {
    uint64_t bits;
    std::memcpy(&bits, &cell, sizeof bits);
    return bits;
}

// A cell's look: its 8 bytes without the glyph, bold as one bit.
uint64_t look_of(const Cell& cell) {
    return (cell_bits(cell) & 0x00FFFFFFFFFFFF00ull) | (cell.style != 0 ? 1ull : 0ull);
}

// Scratch of the encoder: fixed storage for the largest frame. Process lifetime, used
// only inside one encode call (the encoder is not re-entrant).
constexpr uint32_t kLookSlots = 1u << 17;  // a power of two above the most looks a frame can hold
static_assert(kLookSlots >= 2u * kMaxFrameCells * 3u / 4u);

// A changed cell's row, column and glyph, worked out once so that the grouped pass need not
// read the frame out of order, packed in one word so that the place lists stay in cache.
struct Place {
    uint32_t bits;  // glyph in bits 0-7, column in bits 8-16, row from bit 17

    static Place of(uint32_t row, uint32_t column, uint8_t glyph) { return {row << 17 | column << 8 | glyph}; }
    uint32_t row() const { return bits >> 17; }
    uint32_t column() const { return (bits >> 8) & 0x1FF; }
    uint8_t glyph() const { return static_cast<uint8_t>(bits); }
    uint32_t index(uint32_t width) const { return row() * width + column(); }
};
static_assert(kMaxFrameWidth <= 512 && kMaxFrameHeight <= (1 << 15));

struct LookSlot {
    uint64_t look;
    uint32_t group;
    uint32_t stamp;  // the frame the slot was filled in; older slots count as empty
};
// A small table in front of the large one: the few thousand looks of a frame stay in the
// cache here, where the large table, sized for the most looks a frame can hold, does not.
// Direct-mapped; a look it drops for another moves to the large table.
constexpr uint32_t kRecentLookSlots = 1u << 13;
struct RecentLook {
    uint64_t look;
    uint32_t group;
    uint32_t stamp;
};
struct LookGroup {
    uint64_t order;  // sorting key: looks sharing a foreground end up next to each other
    uint32_t first;  // where its cells start in grouped_cells
    uint32_t count;
};

// Fewer groups than this are allowed (grouping gives up at three looks in four cells), so
// a group number or a draw rank fits 16 bits.
constexpr uint32_t kMostGroups = kMaxFrameCells * 3u / 4u;
static_assert(kMostGroups < 0xFFFF);

struct EncoderScratch {
    Place changed[kMaxFrameCells];              // changed cells in row order
    uint32_t changed_index[kMaxFrameCells];     // and their indexes in the frame
    uint16_t group_of_changed[kMaxFrameCells];  // look group of each changed cell
    Place grouped_cells[kMaxFrameCells];        // changed cells by group, row order inside
    LookGroup groups[kMostGroups];
    uint32_t group_order[kMostGroups];
    uint16_t rank_of_group[kMostGroups];
    uint16_t draw_rank[kMaxFrameCells];  // by frame index: 1 + when its group is drawn; 0 not sent
    LookSlot slots[kLookSlots];
    RecentLook recent[kRecentLookSlots];
    uint32_t stamp;
};
EncoderScratch scratch;

// Marks the cells to send, in row order, and records them as sent. Returns how many.
uint32_t collect_changed(const Cell* frame, Cell* sent, int width, int height, bool only_changed) {
    uint32_t count = 0;
    uint32_t i = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column, ++i) {
            if (only_changed && cell_bits(sent[i]) == cell_bits(frame[i])) continue;
            sent[i] = frame[i];
            scratch.changed_index[count] = i;
            scratch.changed[count++] = Place::of(static_cast<uint32_t>(row), static_cast<uint32_t>(column), frame[i].glyph);
        }
    }
    return count;
}

uint32_t encode_row_order(const Cell* frame, uint32_t changed_count, uint8_t* out) {
    Writer writer{out};
    int32_t remembered_style = kForgotten;
    int32_t remembered_fg = kForgotten;
    int32_t remembered_bg = kForgotten;
    uint32_t expected_index = UINT32_MAX;  // the cell the cursor stands on, if known
    for (uint32_t n = 0; n < changed_count; ++n) {
        Place place = scratch.changed[n];
        uint32_t index = scratch.changed_index[n];
        uint32_t row = place.row();
        uint32_t column = place.column();
        const Cell& cell = frame[index];
        // Every row starts with a move: the cursor's column after a row's last cell is
        // not the next row's first.
        if (index != expected_index || column == 0) {
            writer.bytes("\x1b[", 2);
            writer.number(row + 1);
            writer.byte(';');
            writer.number(column + 1);
            writer.byte('H');
        }
        if (cell.style != remembered_style) {
            if (cell.style != 0) writer.bytes("\x1b[1m", 4);
            else writer.bytes("\x1b[22m", 5);
            remembered_style = cell.style;
        }
        int32_t fg = packed_rgb(cell.fg);
        if (fg != remembered_fg) {
            writer.colour("\x1b[38;2;", cell.fg);
            remembered_fg = fg;
        }
        int32_t bg = packed_rgb(cell.bg);
        if (bg != remembered_bg) {
            writer.colour("\x1b[48;2;", cell.bg);
            remembered_bg = bg;
        }
        writer.byte(static_cast<char>(cell.glyph));
        expected_index = index + 1;
    }
    writer.bytes("\x1b[0m", 4);
    return static_cast<uint32_t>(writer.out - out);
}

// Decimal digits of 0..255, for counting colour sequences without branches.
struct DigitTable {
    uint8_t digits[256];
    constexpr DigitTable() : digits() {
        for (uint32_t v = 0; v < 256; ++v) digits[v] = static_cast<uint8_t>(digit_count(v));
    }
};
constexpr DigitTable kDigits;

// "ESC [ 3 8 ; 2 ; r ; g ; b m": ten bytes besides the digits.
uint32_t colour_length(const uint8_t rgb[3]) {
    return 10u + kDigits.digits[rgb[0]] + kDigits.digits[rgb[1]] + kDigits.digits[rgb[2]];
}

// Decimal digits of 1..kMaxFrameWidth, for the cursor positions.
struct PositionDigits {
    uint8_t digits[kMaxFrameWidth + 1];
    constexpr PositionDigits() : digits() {
        for (uint32_t v = 0; v <= kMaxFrameWidth; ++v) digits[v] = static_cast<uint8_t>(digit_count(v));
    }
};
constexpr PositionDigits kPositionDigits;
static_assert(kMaxFrameHeight <= kMaxFrameWidth);

// The length encode_row_order would give, counted without writing. Whether a cell needs a
// move or a colour is a coin toss in a walking frame, so each part is added times its
// condition instead of behind a branch.
uint32_t row_order_length(const Cell* frame, uint32_t changed_count) {
    uint32_t length = 4 + changed_count;  // the closing reset and the glyphs
    int32_t remembered_style = kForgotten;
    int32_t remembered_fg = kForgotten;
    int32_t remembered_bg = kForgotten;
    uint32_t expected_index = UINT32_MAX;
    for (uint32_t n = 0; n < changed_count; ++n) {
        Place place = scratch.changed[n];
        uint32_t index = scratch.changed_index[n];
        const Cell& cell = frame[index];
        uint32_t moves = (index != expected_index) | (place.column() == 0);
        uint32_t move_length =
            4u + kPositionDigits.digits[place.row() + 1u] + kPositionDigits.digits[place.column() + 1u];
        int32_t style = cell.style;
        int32_t fg = packed_rgb(cell.fg);
        int32_t bg = packed_rgb(cell.bg);
        uint32_t style_length = style != 0 ? 4u : 5u;
        length += moves * move_length;
        length += static_cast<uint32_t>(style != remembered_style) * style_length;
        length += static_cast<uint32_t>(fg != remembered_fg) * colour_length(cell.fg);
        length += static_cast<uint32_t>(bg != remembered_bg) * colour_length(cell.bg);
        remembered_style = style;
        remembered_fg = fg;
        remembered_bg = bg;
        expected_index = index + 1;
    }
    return length;
}

// At least the length row order would give: the glyphs and the closing reset, and for each
// change of look along the row order the shortest sequence that change needs (a colour
// sequence is never under 13 bytes, a style one never under 4). Counting a change too
// few only lowers it, so the first cell needs no care.
struct RowOrderFloor {
    uint32_t colour_changes = 0;
    uint32_t style_changes = 0;

    void count(uint64_t previous_look, uint64_t look) {
        uint64_t differs = previous_look ^ look;
        colour_changes += static_cast<uint32_t>((differs & 0x00000000FFFFFF00ull) != 0);
        colour_changes += static_cast<uint32_t>((differs & 0x00FFFFFF00000000ull) != 0);
        style_changes += static_cast<uint32_t>(differs & 1u);
    }
    uint32_t length(uint32_t changed_count) const { return 4 + changed_count + colour_changes * 13 + style_changes * 4; }
};

uint64_t look_hash(uint64_t look) {
    return look * 0x9E3779B97F4A7C15ull;
}

// The large table's slot for a look: the one holding it, or the empty one it belongs in.
LookSlot& large_table_slot(uint64_t look) {
    uint32_t slot = static_cast<uint32_t>(look_hash(look) >> 47) & (kLookSlots - 1);
    while (scratch.slots[slot].stamp == scratch.stamp && scratch.slots[slot].look != look) {
        slot = (slot + 1) & (kLookSlots - 1);
    }
    return scratch.slots[slot];
}

// The group of a look the recent table does not hold, which then holds it. A recent slot
// still empty this frame means no look of its slot came yet: the look is new, and the
// large table (out of the cache, as it is sized for the most looks a frame can hold) is
// not asked. A look the recent table drops moves to the large table. Returns UINT32_MAX
// when a new group would pass group_limit.
uint32_t find_look_group(uint64_t look, RecentLook& recent, uint32_t& group_count, uint32_t group_limit) {
    if (recent.stamp == scratch.stamp) {
        LookSlot& dropped = large_table_slot(recent.look);
        if (dropped.stamp != scratch.stamp) dropped = {recent.look, recent.group, scratch.stamp};
        const LookSlot& found = large_table_slot(look);
        if (found.stamp == scratch.stamp) {
            recent = {look, found.group, scratch.stamp};
            return found.group;
        }
    }
    if (group_count >= group_limit) return UINT32_MAX;
    // Foreground first: neighbouring groups then often share it and send only their
    // background.
    uint64_t fg = (look >> 8) & 0xFFFFFF;
    uint64_t bg = (look >> 32) & 0xFFFFFF;
    scratch.groups[group_count] = {fg << 25 | bg << 1 | (look & 1), 0, 0};
    recent = {look, group_count, scratch.stamp};
    return group_count++;
}

// Numbers each changed cell's look group, counting the group sizes and the row order's
// floor on the way. Returns the group count, or 0 when grouping cannot pay: with nearly one
// look per cell every group needs its own colour sequence anyway. Every cell asks the
// recent table, which nearly always holds its look: whether a cell shares its
// neighbour's look is a coin toss, too costly to branch on.
uint32_t number_look_groups(const Cell* frame, uint32_t changed_count,
                            RowOrderFloor& row_order_floor) {
    if (++scratch.stamp == 0) {
        std::memset(scratch.slots, 0, sizeof scratch.slots);
        std::memset(scratch.recent, 0, sizeof scratch.recent);
        scratch.stamp = 1;
    }
    uint32_t group_count = 0;
    uint32_t group_limit = changed_count * 3 / 4;
    uint64_t previous_look = ~0ull;
    for (uint32_t n = 0; n < changed_count; ++n) {
        uint64_t look = look_of(frame[scratch.changed_index[n]]);
        row_order_floor.count(previous_look, look);
        previous_look = look;
        RecentLook& recent = scratch.recent[(look_hash(look) >> 51) & (kRecentLookSlots - 1)];
        uint32_t group = recent.group;
        if (recent.stamp != scratch.stamp || recent.look != look) {
            group = find_look_group(look, recent, group_count, group_limit);
            if (group == UINT32_MAX) return 0;
        }
        scratch.group_of_changed[n] = static_cast<uint16_t>(group);
        ++scratch.groups[group].count;
    }
    return group_count;
}

// Lays the changed cells out group after group, row order kept inside each.
void gather_groups(uint32_t group_count, uint32_t changed_count) {
    uint32_t first = 0;
    for (uint32_t g = 0; g < group_count; ++g) {
        scratch.groups[g].first = first;
        first += scratch.groups[g].count;
        scratch.groups[g].count = 0;
    }
    for (uint32_t n = 0; n < changed_count; ++n) {
        LookGroup& group = scratch.groups[scratch.group_of_changed[n]];
        scratch.grouped_cells[group.first + group.count++] = scratch.changed[n];
    }
}

// Orders the groups, and notes for every cell of the frame when it is drawn (the gap
// filler's question), in one pass over the frame in row order.
void rank_groups(uint32_t group_count, uint32_t cell_count, uint32_t changed_count) {
    for (uint32_t g = 0; g < group_count; ++g) scratch.group_order[g] = g;
    std::sort(scratch.group_order, scratch.group_order + group_count,
              [](uint32_t a, uint32_t b) { return scratch.groups[a].order < scratch.groups[b].order; });
    for (uint32_t g = 0; g < group_count; ++g) scratch.rank_of_group[scratch.group_order[g]] = static_cast<uint16_t>(g + 1);
    std::memset(scratch.draw_rank, 0, sizeof scratch.draw_rank[0] * cell_count);
    for (uint32_t n = 0; n < changed_count; ++n) {
        scratch.draw_rank[scratch.changed_index[n]] = scratch.rank_of_group[scratch.group_of_changed[n]];
    }
}

// Sorts the changed cells into ordered look groups. Returns the group count, or 0 when
// grouping cannot pay.
uint32_t group_by_look(const Cell* frame, uint32_t cell_count, uint32_t changed_count,
                       RowOrderFloor& row_order_floor) {
    uint32_t group_count = number_look_groups(frame, changed_count, row_order_floor);
    if (group_count == 0) return 0;
    gather_groups(group_count, changed_count);
    rank_groups(group_count, cell_count, changed_count);
    return group_count;
}

// The terminal's cursor as the grouped encoder tracks it.
struct Cursor {
    uint32_t row;
    uint32_t column;
    bool known;
};

// One cursor sequence "ESC [ n final": relative moves leave a count of 1 out, absolute
// ones (CHA 'G', VPA 'd') always carry it. A final of 0 means no sequence.
struct Step {
    uint32_t count;
    char final;

    uint32_t length() const {
        if (final == 0) return 0;
        return final == 'G' || final == 'd' ? 3 + digit_count(count) : counted_length(count);
    }
    void write(Writer& writer) const {
        if (final == 0) return;
        if (final == 'G' || final == 'd') {
            writer.bytes("\x1b[", 2);
            writer.number(count);
            writer.byte(final);
        } else {
            writer.counted(count, final);
        }
    }
};

Step cheaper(Step a, Step b) {
    return b.length() < a.length() ? b : a;
}

// The column part of a move within a row: relative or absolute.
Step column_step(uint32_t from, uint32_t to) {
    if (from == to) return {0, 0};
    Step relative = to > from ? Step{to - from, 'C'} : Step{from - to, 'D'};
    return cheaper(relative, Step{to + 1, 'G'});
}

// Cursor sequences spelled out ahead of time, each in one word: its text from the low byte
// up and its length in the top byte. Writing one is a single store and a step by its
// length whatever its kind, which matters where the kind is a coin toss for every cell.
using SequenceWord = uint64_t;
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t sequence_length(SequenceWord word) {
    return static_cast<uint32_t>(word >> 56);
}

struct Spelling {
    uint64_t text = 0;
    uint32_t length = 0;

    constexpr void add(char c) {
        text |= uint64_t{static_cast<uint8_t>(c)} << (8 * length);
        ++length;
    }
    constexpr void add_number(uint32_t value) {
        if (value >= 100) add(static_cast<char>('0' + value / 100 % 10));
        if (value >= 10) add(static_cast<char>('0' + value / 10 % 10));
        add(static_cast<char>('0' + value % 10));
    }
    constexpr SequenceWord word() const { return text | uint64_t{length} << 56; }
};

enum class Spell : uint8_t {
    kCounted,         // "ESC [ n final", n left out when 1, nothing at all when 0
    kAbsolute,        // "ESC [ n final"
    kRowPosition,     // "ESC [ n": the row half of an absolute position
    kColumnPosition,  // "; n+1 H", or "H" alone for the first column
};

template <uint32_t Size>
struct SequenceTable {
    SequenceWord words[Size];

    constexpr SequenceTable(Spell spell, char final) : words() {
        for (uint32_t n = 0; n < Size; ++n) {
            Spelling spelling;
            if (spell == Spell::kColumnPosition) {
                if (n != 0) {
                    spelling.add(';');
                    spelling.add_number(n + 1);
                }
                spelling.add('H');
            } else if (spell != Spell::kCounted || n != 0) {
                spelling.add('\x1b');
                spelling.add('[');
                if (spell != Spell::kCounted || n != 1) spelling.add_number(n);
                if (spell != Spell::kRowPosition) spelling.add(final);
            }
            words[n] = spelling.word();
        }
    }
};
constexpr uint32_t kColumnWords = kMaxFrameWidth + 1;
constexpr uint32_t kRowWords = kMaxFrameHeight + 1;
// Relative column steps by kMaxFrameWidth + to - from: left below the middle, right above.
struct ColumnSteps {
    SequenceWord words[2 * kMaxFrameWidth + 1];

    constexpr ColumnSteps() : words() {
        constexpr SequenceTable<kColumnWords> right(Spell::kCounted, 'C');
        constexpr SequenceTable<kColumnWords> left(Spell::kCounted, 'D');
        for (uint32_t n = 0; n <= kMaxFrameWidth; ++n) {
            words[kMaxFrameWidth + n] = right.words[n];
            words[kMaxFrameWidth - n] = left.words[n];
        }
    }
};
constexpr ColumnSteps kColumnSteps;
constexpr SequenceTable<kColumnWords> kColumnAbsolute(Spell::kAbsolute, 'G');
constexpr SequenceTable<kColumnWords> kColumnPosition(Spell::kColumnPosition, 'H');
constexpr SequenceTable<kRowWords> kCursorDown(Spell::kCounted, 'B');
constexpr SequenceTable<kRowWords> kNextLine(Spell::kCounted, 'E');
constexpr SequenceTable<kRowWords> kRowPosition(Spell::kRowPosition, 0);
static_assert(sequence_length(kColumnAbsolute.words[kMaxFrameWidth]) <= 7);
static_assert(sequence_length(kColumnPosition.words[kMaxFrameWidth - 1]) <= 7);

// Moves the cursor to (row, column) with the shortest sequence, or pair of sequences,
// that gets there: an absolute position, or a row part (up, down, next line, absolute
// row) followed by a column part.
void move_cursor(Writer& writer, Cursor& cursor, uint32_t row, uint32_t column) {
    if (cursor.known && cursor.row == row && cursor.column == column) return;
    // The common step: a little further along the same row.
    if (cursor.known && cursor.row == row && column > cursor.column && column - cursor.column < 10) {
        writer.counted(column - cursor.column, 'C');
        cursor.column = column;
        return;
    }
    uint32_t absolute = 4 + digit_count(row + 1) + (column == 0 ? 0 : 1 + digit_count(column + 1));
    Step vertical = {0, 0};
    Step horizontal = {0, 0};
    if (cursor.known) {
        if (row != cursor.row) {
            vertical = row > cursor.row ? Step{row - cursor.row, 'B'} : Step{cursor.row - row, 'A'};
            vertical = cheaper(vertical, Step{row + 1, 'd'});
        }
        horizontal = column_step(cursor.column, column);
        // The next line's first column, then on to the column.
        if (row > cursor.row) {
            Step next_line = {row - cursor.row, 'E'};
            Step from_start = column_step(0, column);
            if (next_line.length() + from_start.length() < vertical.length() + horizontal.length()) {
                vertical = next_line;
                horizontal = from_start;
            }
        }
    }
    if (cursor.known && vertical.length() + horizontal.length() <= absolute) {
        vertical.write(writer);
        horizontal.write(writer);
    } else {
        writer.bytes("\x1b[", 2);
        writer.number(row + 1);
        if (column != 0) {
            writer.byte(';');
            writer.number(column + 1);
        }
        writer.byte('H');
    }
    cursor = {row, column, true};
}

// One sequence for whatever of style, foreground and background differs from what the
// terminal was last told.
struct Look {
    int32_t style;
    int32_t fg;
    int32_t bg;
};

void set_look(Writer& writer, Look& remembered, const Cell& cell) {
    int32_t style = cell.style != 0 ? 1 : 0;
    int32_t fg = packed_rgb(cell.fg);
    int32_t bg = packed_rgb(cell.bg);
    if (style == remembered.style && fg == remembered.fg && bg == remembered.bg) return;
    writer.bytes("\x1b[", 2);
    bool first = true;
    auto separate = [&] {
        if (!first) writer.byte(';');
        first = false;
    };
    if (style != remembered.style) {
        separate();
        if (style != 0) writer.byte('1');
        else writer.bytes("22", 2);
    }
    if (fg != remembered.fg) {
        separate();
        writer.bytes("38;2;", 5);
        writer.rgb(cell.fg);
    }
    if (bg != remembered.bg) {
        separate();
        writer.bytes("48;2;", 5);
        writer.rgb(cell.bg);
    }
    writer.byte('m');
    remembered = {style, fg, bg};
}

// A short step right costs a cursor move of 3 or more bytes, where writing the skipped
// cells costs one byte each. A skipped cell may be written when it already shows the
// current look (its true glyph again) or when its own group comes later and will put it
// right.
constexpr uint32_t kLongestFilledGap = 3;

// Whether the cursor stands on the cell's row, a short gap to its left. Branch-free: in a
// walking frame this is seldom so and hard to foresee.
bool short_gap_before(const Cursor& cursor, uint32_t row, uint32_t column) {
    uint32_t gap = column - cursor.column;
    return cursor.known & (cursor.row == row) & (column > cursor.column) & (gap <= kLongestFilledGap);
}

// Whether the frame cells from..target-1 may be written through before target, drawn with
// rank. Seldom asked, so kept out of the cell loop; it takes values only, so the loop's
// cursor and writer stay in registers.
[[gnu::noinline]] bool gap_may_be_written(const Cell* frame, uint32_t from, uint32_t target, uint32_t rank) {
    uint64_t look = look_of(frame[target]);
    for (uint32_t i = from; i < target; ++i) {
        if (scratch.draw_rank[i] <= rank && look_of(frame[i]) != look) return false;
    }
    return true;
}

// Writes the frame cells between the cursor and the place, on the cursor's row, where
// they may be written through (their glyphs, in the current look); returns whether it did.
[[gnu::always_inline]] inline bool write_gap_through(Writer& writer, const Cursor& cursor, const Cell* frame,
                                                     uint32_t width, Place place, uint32_t rank) {
    uint32_t target = place.index(width);
    uint32_t from = target - place.column() + cursor.column;
    if (!gap_may_be_written(frame, from, target, rank)) return false;
    for (uint32_t i = from; i < target; ++i) writer.byte(static_cast<char>(frame[i].glyph));
    return true;
}

// Writes the gap before the place through where it may, standing the cursor on the place.
// Returns whether it did. Inlined, as the cell loop's cursor and writer must not go
// through memory.
[[gnu::always_inline]] inline bool fill_gap(Writer& writer, Cursor& cursor, const Cell* frame, uint32_t width, Place place, uint32_t rank) {
    if (!short_gap_before(cursor, place.row(), place.column())) return false;
    if (!write_gap_through(writer, cursor, frame, width, place, rank)) return false;
    cursor.column = place.column();
    return true;
}

// a where take_a, else b, by a mask: a branch on a coin toss costs more than both loads.
SequenceWord pick(bool take_a, SequenceWord a, SequenceWord b) {
    SequenceWord mask = SequenceWord{0} - SequenceWord{take_a};
    return (a & mask) | (b & ~mask);
}

SequenceWord cheaper(SequenceWord a, SequenceWord b) {
    return pick(sequence_length(b) < sequence_length(a), b, a);
}

// The step down to a group's next cell, below the cursor: the cells of a group come in row
// order. This is move_cursor's choice, to the byte; which kind of step wins is a coin toss
// here, so it is chosen without branches.
void step_down(Writer& writer, const Cursor& cursor, uint32_t row, uint32_t column) {
    uint32_t rows_down = row - cursor.row;
    SequenceWord to_column = kColumnAbsolute.words[column + 1];
    SequenceWord horizontal = cheaper(kColumnSteps.words[kMaxFrameWidth + column - cursor.column], to_column);
    SequenceWord from_line_start = cheaper(kColumnSteps.words[kMaxFrameWidth + column], to_column);
    // Going down, a row number is never shorter than the count of rows: no absolute row.
    bool by_next_line = sequence_length(from_line_start) < sequence_length(horizontal);
    SequenceWord vertical = pick(by_next_line, kNextLine.words[rows_down], kCursorDown.words[rows_down]);
    horizontal = pick(by_next_line, from_line_start, horizontal);
    SequenceWord row_part = kRowPosition.words[row + 1];
    SequenceWord column_part = kColumnPosition.words[column];
    // move_cursor weighs the absolute move one byte over its length; so does this, so
    // that both choose alike.
    uint32_t absolute_length = sequence_length(row_part) + sequence_length(column_part) + 1;
    bool relative = cursor.known & (sequence_length(vertical) + sequence_length(horizontal) <= absolute_length);
    writer.word(pick(relative, vertical, row_part));
    writer.word(pick(relative, horizontal, column_part));
}

// Brings the cursor to a group's next cell: further along its row (through a short gap
// where that may be written, else by a column step) or down to a later row.
void step_forward(Writer& writer, Cursor& cursor, const Cell* frame, uint32_t width, Place place, uint32_t rank) {
    uint32_t row = place.row();
    uint32_t column = place.column();
    if (row != cursor.row) {
        step_down(writer, cursor, row, column);
        return;
    }
    // Along the row the cursor is known: it is lost only past a row's last column.
    if (column - cursor.column - 1 < kLongestFilledGap && write_gap_through(writer, cursor, frame, width, place, rank)) {
        return;
    }
    writer.word(cheaper(kColumnSteps.words[kMaxFrameWidth + column - cursor.column], kColumnAbsolute.words[column + 1]));
}

// Writes the cell's glyph where the cursor now stands. After the frame's last column the
// cursor stays put on a terminal exactly as wide, but moves on in a wider one: not known
// either way.
void put_glyph(Writer& writer, Cursor& cursor, Place place, uint32_t last_column) {
    writer.byte(static_cast<char>(place.glyph()));
    cursor = {place.row(), place.column() + 1, place.column() != last_column};
}

// Gives up, returning UINT32_MAX, once the text grows past limit: row order is then no
// longer. limit is at most row order's worst frame, and one cell's text (a colour
// sequence, a filled gap or a move, the glyph) and a word's spare bytes more still fit.
constexpr uint32_t kMostTextOfOneCell = 39 + 10 + 1;
static_assert(kMaxFrameCells * 44u + kMaxFrameHeight * 10u + 4u + kMostTextOfOneCell + sizeof(SequenceWord) + 4u <=
              kEscapeFrameCapacity);
uint32_t encode_grouped(const Cell* frame, uint32_t width, uint32_t group_count, uint32_t limit, uint8_t* out) {
    Writer writer{out};
    Look remembered = {kForgotten, kForgotten, kForgotten};
    Cursor cursor = {0, 0, false};
    uint32_t last_column = width - 1;
    for (uint32_t g = 0; g < group_count; ++g) {
        uint32_t rank = g + 1;
        const Place* place = scratch.grouped_cells + scratch.groups[scratch.group_order[g]].first;
        const Place* end = place + scratch.groups[scratch.group_order[g]].count;
        // The group's first cell may lie anywhere from the last group's last.
        set_look(writer, remembered, frame[place->index(width)]);
        if (!fill_gap(writer, cursor, frame, width, *place, rank)) move_cursor(writer, cursor, place->row(), place->column());
        put_glyph(writer, cursor, *place, last_column);
        if (static_cast<uint32_t>(writer.out - out) > limit) return UINT32_MAX;
        for (++place; place != end; ++place) {
            step_forward(writer, cursor, frame, width, *place, rank);
            put_glyph(writer, cursor, *place, last_column);
            if (static_cast<uint32_t>(writer.out - out) > limit) return UINT32_MAX;
        }
    }
    writer.bytes("\x1b[0m", 4);
    return static_cast<uint32_t>(writer.out - out);
}

}  // namespace

uint32_t encode_frame_changes(const Cell* frame, Cell* sent, int width, int height, bool only_changed,
                              FrameEncoding encoding, uint8_t* out) {
    uint32_t changed_count = collect_changed(frame, sent, width, height, only_changed);
    uint32_t columns = static_cast<uint32_t>(width);
    if (encoding == FrameEncoding::kSmallest && changed_count >= 2) {
        RowOrderFloor row_order_floor;
        uint32_t cell_count = columns * static_cast<uint32_t>(height);
        uint32_t group_count = group_by_look(frame, cell_count, changed_count, row_order_floor);
        if (group_count > 0) {
            // Under the row order's floor the grouped text is surely the smaller, and the
            // exact row-order length need not be counted: the usual case when walking.
            uint32_t row_floor = row_order_floor.length(changed_count);
            uint32_t grouped_length = encode_grouped(frame, columns, group_count, row_floor, out);
            if (grouped_length < row_floor) return grouped_length;
            uint32_t row_length = row_order_length(frame, changed_count);
            if (row_length > row_floor) {
                grouped_length = encode_grouped(frame, columns, group_count, row_length, out);
                if (grouped_length < row_length) return grouped_length;
            }
        }
    }
    return encode_row_order(frame, changed_count, out);
}

uint32_t encode_frame_output(const Cell* frame, Cell* sent, int width, int height, bool full, bool synchronized,
                             FrameEncoding encoding, uint8_t* out) {
    constexpr char kBeginFrame[] = "\x1b[?2026h";
    constexpr char kEndFrame[] = "\x1b[?2026l";
    constexpr char kClearScreen[] = "\x1b[2J";
    static_assert(sizeof kBeginFrame + sizeof kEndFrame + sizeof kClearScreen <= kFrameOutputCapacity - kEscapeFrameCapacity);
    Writer writer{out};
    if (synchronized) writer.bytes(kBeginFrame, sizeof kBeginFrame - 1);
    if (full) writer.bytes(kClearScreen, sizeof kClearScreen - 1);
    writer.out += encode_frame_changes(frame, sent, width, height, !full, encoding, writer.out);
    if (synchronized) writer.bytes(kEndFrame, sizeof kEndFrame - 1);
    return static_cast<uint32_t>(writer.out - out);
}

void encode_escape_frame(CellGrid& grid, EscapeFrameText& out, int width, int height, bool only_changed,
                         FrameEncoding encoding) {
    out.length = encode_frame_changes(grid.frame_cells, grid.sent_cells, width, height, only_changed, encoding,
                                      out.bytes);
}
