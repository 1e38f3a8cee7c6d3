// The escape-sequence encoder. A frame's changed cells go out in one of two orders:
// - row order: left to right, top to bottom, a colour sequence wherever the look changes
//   from one sent cell to the next (the plain form; every terminal takes it in order);
// - grouped by look: all cells of one (foreground, background, style) after a single
//   colour sequence, each reached with the shortest cursor move. A walking frame changes
//   nearly every cell but holds only a few thousand looks, so this is about a third of
//   the bytes, which is what a terminal is slow at.
// Each frame is sent in whichever is smaller; both leave the same cells on the screen.
#include <algorithm>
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

// A cell's index in the frame, its row and column and its glyph, worked out once, so that
// the grouped pass need not read the frame out of order.
struct Place {
    uint32_t index;
    uint16_t row;
    uint16_t column;
    uint8_t glyph;
};

struct LookSlot {
    uint64_t look;
    uint32_t group;
    uint32_t stamp;  // the frame the slot was filled in; older slots count as empty
};
// A small table in front of the large one: the few thousand looks of a frame stay in the
// cache here, where the large table, sized for the most looks a frame can hold, does not.
constexpr uint32_t kRecentLookSlots = 1u << 12;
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

struct EncoderScratch {
    Place changed[kMaxFrameCells];            // changed cells in row order
    uint32_t group_of_changed[kMaxFrameCells];  // look group of each changed cell
    Place grouped_cells[kMaxFrameCells];      // changed cells by group, row order inside
    LookGroup groups[kMaxFrameCells];
    uint32_t group_order[kMaxFrameCells];
    uint32_t draw_rank[kMaxFrameCells];  // 1 + when its group is drawn; 0 not sent this frame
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
            scratch.changed[count++] = {i, static_cast<uint16_t>(row), static_cast<uint16_t>(column), frame[i].glyph};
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
        uint32_t index = scratch.changed[n].index;
        uint32_t row = scratch.changed[n].row;
        uint32_t column = scratch.changed[n].column;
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
        const Place& place = scratch.changed[n];
        const Cell& cell = frame[place.index];
        uint32_t moves = (place.index != expected_index) | (place.column == 0);
        uint32_t move_length =
            4u + kPositionDigits.digits[place.row + 1u] + kPositionDigits.digits[place.column + 1u];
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
        expected_index = place.index + 1;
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

// Sorts the changed cells into look groups (row order kept inside each) and orders the
// groups, counting the row order's floor on the way. Returns the group count, or 0 when
// grouping cannot pay: with nearly one look per cell every group needs its own colour
// sequence anyway.
uint32_t group_by_look(const Cell* frame, uint32_t changed_count, RowOrderFloor& row_order_floor) {
    if (++scratch.stamp == 0) {
        std::memset(scratch.slots, 0, sizeof scratch.slots);
        std::memset(scratch.recent, 0, sizeof scratch.recent);
        scratch.stamp = 1;
    }
    uint32_t group_count = 0;
    uint32_t group_limit = changed_count * 3 / 4;
    uint64_t previous_look = ~0ull;  // neighbours often share a look: skip the table then
    uint32_t previous_group = 0;
    for (uint32_t n = 0; n < changed_count; ++n) {
        uint64_t look = look_of(frame[scratch.changed[n].index]);
        if (look == previous_look) {
            scratch.group_of_changed[n] = previous_group;
            ++scratch.groups[previous_group].count;
            continue;
        }
        row_order_floor.count(previous_look, look);
        uint64_t hash = look * 0x9E3779B97F4A7C15ull;
        RecentLook& recent = scratch.recent[(hash >> 52) & (kRecentLookSlots - 1)];
        if (recent.stamp == scratch.stamp && recent.look == look) {
            scratch.group_of_changed[n] = recent.group;
            ++scratch.groups[recent.group].count;
            previous_look = look;
            previous_group = recent.group;
            continue;
        }
        uint32_t slot = static_cast<uint32_t>(hash >> 47) & (kLookSlots - 1);
        while (scratch.slots[slot].stamp == scratch.stamp && scratch.slots[slot].look != look) {
            slot = (slot + 1) & (kLookSlots - 1);
        }
        LookSlot& found = scratch.slots[slot];
        if (found.stamp != scratch.stamp) {
            if (group_count >= group_limit) return 0;
            found = {look, group_count, scratch.stamp};
            // Foreground first: neighbouring groups then often share it and send only
            // their background.
            uint64_t fg = (look >> 8) & 0xFFFFFF;
            uint64_t bg = (look >> 32) & 0xFFFFFF;
            scratch.groups[group_count++] = {fg << 25 | bg << 1 | (look & 1), 0, 0};
        }
        recent = {look, found.group, scratch.stamp};
        scratch.group_of_changed[n] = found.group;
        ++scratch.groups[found.group].count;
        previous_look = look;
        previous_group = found.group;
    }
    uint32_t first = 0;
    for (uint32_t g = 0; g < group_count; ++g) {
        scratch.groups[g].first = first;
        first += scratch.groups[g].count;
        scratch.groups[g].count = 0;
        scratch.group_order[g] = g;
    }
    for (uint32_t n = 0; n < changed_count; ++n) {
        LookGroup& group = scratch.groups[scratch.group_of_changed[n]];
        scratch.grouped_cells[group.first + group.count++] = scratch.changed[n];
    }
    std::sort(scratch.group_order, scratch.group_order + group_count,
              [](uint32_t a, uint32_t b) { return scratch.groups[a].order < scratch.groups[b].order; });
    std::memset(scratch.draw_rank, 0, sizeof scratch.draw_rank);
    for (uint32_t g = 0; g < group_count; ++g) {
        const LookGroup& group = scratch.groups[scratch.group_order[g]];
        for (uint32_t n = group.first; n < group.first + group.count; ++n) scratch.draw_rank[scratch.grouped_cells[n].index] = g + 1;
    }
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
// right. Returns whether the gap was filled; the cursor then stands at the target.
constexpr uint32_t kLongestFilledGap = 3;

bool fill_gap(Writer& writer, Cursor& cursor, const Cell* frame, const Place& place, uint32_t rank) {
    if (!cursor.known || cursor.row != place.row || place.column <= cursor.column ||
        place.column - cursor.column > kLongestFilledGap) {
        return false;
    }
    uint32_t target = place.index;
    uint32_t row_start = target - place.column;
    uint32_t from = row_start + cursor.column;
    uint64_t look = look_of(frame[target]);
    for (uint32_t i = from; i < target; ++i) {
        if (scratch.draw_rank[i] <= rank && look_of(frame[i]) != look) return false;
    }
    for (uint32_t i = from; i < target; ++i) writer.byte(static_cast<char>(frame[i].glyph));
    cursor.column = target - row_start;
    return true;
}

// Gives up, returning UINT32_MAX, once the text grows past limit: row order is then no
// longer, and out (sized for row order's worst frame) is never overrun.
uint32_t encode_grouped(const Cell* frame, int width, uint32_t group_count, uint32_t limit, uint8_t* out) {
    Writer writer{out};
    Look remembered = {kForgotten, kForgotten, kForgotten};
    Cursor cursor = {0, 0, false};
    uint32_t last_column = static_cast<uint32_t>(width - 1);
    for (uint32_t g = 0; g < group_count; ++g) {
        const LookGroup& group = scratch.groups[scratch.group_order[g]];
        set_look(writer, remembered, frame[scratch.grouped_cells[group.first].index]);
        for (uint32_t n = group.first; n < group.first + group.count; ++n) {
            const Place& place = scratch.grouped_cells[n];
            uint32_t row = place.row;
            uint32_t column = place.column;
            if (!fill_gap(writer, cursor, frame, place, g + 1)) move_cursor(writer, cursor, row, column);
            writer.byte(static_cast<char>(place.glyph));
            // After the frame's last column the cursor stays put on a terminal exactly
            // as wide, but moves on in a wider one: not known either way.
            cursor = {row, column + 1, column != last_column};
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
    if (encoding == FrameEncoding::kSmallest && changed_count >= 2) {
        RowOrderFloor row_order_floor;
        uint32_t group_count = group_by_look(frame, changed_count, row_order_floor);
        if (group_count > 0) {
            // Under the row order's floor the grouped text is surely the smaller, and the
            // exact row-order length need not be counted: the usual case when walking.
            uint32_t row_floor = row_order_floor.length(changed_count);
            uint32_t grouped_length = encode_grouped(frame, width, group_count, row_floor, out);
            if (grouped_length < row_floor) return grouped_length;
            uint32_t row_length = row_order_length(frame, changed_count);
            if (row_length > row_floor) {
                grouped_length = encode_grouped(frame, width, group_count, row_length, out);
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
