/*
 * Builds journals in memory and checks that the reader either returns what was written or names
 * the right problem, then tests frame size parsing, frame time percentiles, the timedemo line and
 * the cell digest. sample_journal runs the real writer through write_to_memory into the shared
 * `written`, and the tests read, cut or damage a copy of those bytes. Because `written` is global,
 * a test has to reset it before starting a writer. Damage inside a block's payload needs
 * reseal_block afterwards if the check under test lies behind the checksum.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cell_frame.h"
#include "platform/journal.h"
#include "shell/journal_runs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The writer's output, gathered in memory; fail_after makes the file "full" after that
// many bytes.
struct WrittenJournal {
    Bytes bytes;
    size_t fail_after = SIZE_MAX;
};
WrittenJournal written;

// The writer takes a plain function with no context argument, which is why the output goes to a
// global. A write is all or nothing: with 32 bytes held and fail_after at 40, a write of 16 is
// refused whole because 48 is over 40.
bool write_to_memory(const uint8_t* bytes, uint32_t count) {
    if (written.bytes.size() + count > written.fail_after) return false;
    written.bytes.insert(written.bytes.end(), bytes, bytes + count);
    return true;
}

InputRecord key_record(uint16_t code, uint8_t down) {
    InputRecord record{};
    record.kind = kInputKey;
    record.key_down = down;
    record.key_code = code;
    return record;
}

// A journal with a 12-byte save, a start event, frames of elapsed time, input records
// and key scans; enough frames to fill several event blocks.
Bytes sample_journal(int frames) {
    // Resets fail_after as well as the bytes, so a limit set by another test does not carry over.
    written = WrittenJournal{};
    JournalWriter& writer = *new JournalWriter;  // too large for the stack; freed below
    start_journal_writer(&writer, write_to_memory);
    EXPECT_TRUE(write_journal_header(&writer, "posix", 120, 40));
    const uint8_t save[12] = {'M', 'Q', 'Z', '4', 1, 2, 3, 4, 10, 10, 3, 0};
    EXPECT_TRUE(write_journal_save_block(&writer, kJournalSaveRead, save, sizeof(save)));
    const uint8_t start[kStartPayload] = {10, 10, 3, 0, 1, 1};
    append_journal_event(&writer, kTagStart, start, sizeof(start));
    for (int frame = 0; frame < frames; ++frame) {
        uint8_t elapsed[4];
        // The frame number serves as the elapsed value, so these events all differ and the reading
        // test notices one that is lost or out of order.
        put_journal_u32(elapsed, static_cast<uint32_t>(frame));
        append_journal_event(&writer, kTagElapsed, elapsed, sizeof(elapsed));
        // The fixed part is an ok byte of 1 and a count of 2, low byte first; the two records
        // follow it as raw bytes.
        uint8_t records[kRecordsFixedPayload + 2 * sizeof(InputRecord)] = {1, 2, 0};
        InputRecord pair[2] = {key_record(87, 1), key_record(87, 0)};
        std::memcpy(records + kRecordsFixedPayload, pair, sizeof(pair));
        append_journal_event(&writer, kTagRecords, records, sizeof(records));
        // A count of 2 in two bytes, then the codes 16 and 87, which puts 87 at payload index 3,
        // where the reading test looks for it.
        const uint8_t scan[kKeyScanFixedPayload + 2] = {2, 0, 16, 87};
        append_journal_event(&writer, kTagKeyScan, scan, sizeof(scan));
    }
    // The last events are still gathered in the writer at this point, so the flush has to come
    // before the delete and before the bytes are returned.
    EXPECT_TRUE(flush_journal_writer(&writer));
    delete &writer;
    return written.bytes;
}

JournalProblem check(const Bytes& bytes) {
    JournalView view;
    return check_journal(bytes.data(), static_cast<uint32_t>(bytes.size()), &view);
}

constexpr uint32_t kSaveBlockOffset = sizeof(JournalHeader);
// The save block's payload is a 4-byte save result and then the 12 save bytes, so this offset
// holds only for a journal with the save of sample_journal.
constexpr uint32_t kFirstEventBlock = kSaveBlockOffset + sizeof(JournalBlockHead) + 4 + 12;

// Recomputes a block's checksum after its payload was altered. The block head keeps the size at
// +4, the event count at +8 and the checksum at +12, and the sum covers the payload only.
// Resealing lets a changed payload get past the checksum and reach the check of its contents. The
// size is read from the head, so it must still be the true one.
void reseal_block(Bytes& bytes, uint32_t block) {
    uint32_t size = get_journal_u32(bytes.data() + block + 4);
    put_journal_u32(bytes.data() + block + 12, journal_checksum(bytes.data() + block + sizeof(JournalBlockHead), size));
}

TEST(JournalFormat, WrittenEventsReadBackInOrderAcrossBlocks) {
    const int frames = 2000;  // about 130 KB of events: three blocks
    Bytes bytes = sample_journal(frames);
    JournalView view;
    ASSERT_EQ(check_journal(bytes.data(), static_cast<uint32_t>(bytes.size()), &view), kJournalFine);
    EXPECT_EQ(view.header.window_width, 120);
    EXPECT_EQ(view.header.window_height, 40);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.header.build)), "posix");
    EXPECT_EQ(view.save_result, kJournalSaveRead);
    ASSERT_EQ(view.save_size, 12u);
    EXPECT_EQ(view.save_bytes[3], '4');
    // One start event and three events per frame, so 6001 for 2000 frames.
    EXPECT_EQ(view.event_count, 1u + 3u * frames);

    JournalCursor cursor;
    start_journal_cursor(&cursor, &view);
    uint32_t size = 0;
    ASSERT_EQ(peek_journal_event(&cursor), kTagStart);
    EXPECT_EQ(take_journal_event(&cursor, &size)[5], 1);
    EXPECT_EQ(size, kStartPayload);
    for (int frame = 0; frame < frames; ++frame) {
        ASSERT_EQ(peek_journal_event(&cursor), kTagElapsed) << "frame " << frame;
        EXPECT_EQ(get_journal_u32(take_journal_event(&cursor, &size)), static_cast<uint32_t>(frame));
        ASSERT_EQ(peek_journal_event(&cursor), kTagRecords);
        const uint8_t* records = take_journal_event(&cursor, &size);
        ASSERT_EQ(size, kRecordsFixedPayload + 2 * sizeof(InputRecord));
        InputRecord second;
        // The records lie at an arbitrary byte offset in the payload, so the record is copied out;
        // reading it through a cast pointer could be a misaligned access.
        std::memcpy(&second, records + kRecordsFixedPayload + sizeof(InputRecord), sizeof(second));
        EXPECT_EQ(second.key_code, 87);
        EXPECT_EQ(second.key_down, 0);
        ASSERT_EQ(peek_journal_event(&cursor), kTagKeyScan);
        EXPECT_EQ(take_journal_event(&cursor, &size)[3], 87);
    }
    // The end of the journal shows as tag 0 from peek and as a null payload from take, so a caller
    // must test for it before reading.
    EXPECT_EQ(peek_journal_event(&cursor), 0);
    EXPECT_EQ(take_journal_event(&cursor, &size), nullptr);
}

TEST(JournalFormat, AJournalCutAnywhereIsTruncatedOrEndsAtABlock) {
    Bytes bytes = sample_journal(3000);
    int whole_blocks = 0;
    // Tries each length up to 200 bytes, which takes in the header, the save block and the start
    // of the first event block, then goes on in steps of 997. The full length is never reached
    // here and is checked after the loop.
    for (size_t length = 0; length < bytes.size(); length += length < 200 ? 1 : 997) {
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        JournalProblem problem = check(cut);
        if (problem == kJournalFine) {
            ++whole_blocks;
            // A cut right after the save block is a valid journal with no events; anything shorter
            // must be reported as truncated.
            EXPECT_GE(length, kFirstEventBlock) << "a journal without its save block passed";
        } else {
            EXPECT_EQ(problem, kJournalTruncated) << "cut at " << length;
        }
    }
    // Few of the lengths tried can land exactly on a block end, so more passes than this would
    // mean that partly cut blocks are accepted.
    EXPECT_LE(whole_blocks, 4);
    EXPECT_EQ(check(bytes), kJournalFine);
}

TEST(JournalFormat, DamagedForeignAndImpossibleJournalsNameTheirProblem) {
    const Bytes good = sample_journal(20);
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
        JournalProblem expected;
    };
    // The expected results also fix the order of the checks. A changed version is reported as such
    // although the header checksum no longer matches, and block kinds, sizes and event counts are
    // altered without resealing because the payload checksum does not cover them. A save size of
    // 0xFFFFFFF0 plus 16 wraps to 0 in 32 bits, so a bounds test by plain 32-bit addition would
    // let it through.
    const Case cases[] = {
        {"other magic", [](Bytes& b) { b[0] = 'X'; }, kJournalForeign},
        {"a save file", [](Bytes& b) { std::memcpy(b.data(), "MQZ4\0\0\0\0", 8); }, kJournalForeign},
        {"next version", [](Bytes& b) { b[8] = 2; }, kJournalWrongVersion},
        {"header byte", [](Bytes& b) { b[20] ^= 1; }, kJournalDamaged},
        {"save byte", [](Bytes& b) { b[kFirstEventBlock - 1] ^= 0x40; }, kJournalDamaged},
        {"event byte", [](Bytes& b) { b[kFirstEventBlock + sizeof(JournalBlockHead) + 3] ^= 1; }, kJournalDamaged},
        {"unknown block kind", [](Bytes& b) { b[kFirstEventBlock] = 7; }, kJournalBadBlock},
        {"events before the save", [](Bytes& b) { b[kSaveBlockOffset] = kJournalBlockEvents; }, kJournalBadBlock},
        {"a second save block", [](Bytes& b) { b[kFirstEventBlock] = kJournalBlockSave; }, kJournalBadBlock},
        {"huge event block",
         [](Bytes& b) { put_journal_u32(b.data() + kFirstEventBlock + 4, kJournalMaxEventPayload + 1); }, kJournalBadBlock},
        {"huge save block", [](Bytes& b) { put_journal_u32(b.data() + kSaveBlockOffset + 4, 0xFFFFFFF0u); },
         kJournalBadBlock},
        {"save result out of range",
         [](Bytes& b) {
             put_journal_u32(b.data() + kSaveBlockOffset + sizeof(JournalBlockHead), 9);
             reseal_block(b, kSaveBlockOffset);
         },
         kJournalBadBlock},
        {"more events counted than held",
         [](Bytes& b) { put_journal_u32(b.data() + kFirstEventBlock + 8, get_journal_u32(b.data() + kFirstEventBlock + 8) + 1); },
         kJournalBadEvent},
        {"unknown tag",
         [](Bytes& b) {
             // The first payload byte is the tag of the start event.
             b[kFirstEventBlock + sizeof(JournalBlockHead)] = kTagCount;
             reseal_block(b, kFirstEventBlock);
         },
         kJournalBadEvent},
        {"record count beyond a batch",
         [](Bytes& b) {
             // start (1 + 6), elapsed (1 + 4), then the records' tag, ok byte and count
             uint32_t count_at = kFirstEventBlock + sizeof(JournalBlockHead) + 7 + 5 + 2;
             // This is the low byte of the count at payload offset 14; the high byte stays 0, so
             // the count reads as 129.
             b[count_at] = 129;
             reseal_block(b, kFirstEventBlock);
         },
         kJournalBadEvent},
        {"records running past the block",
         [](Bytes& b) {
             uint32_t count_at = kFirstEventBlock + sizeof(JournalBlockHead) + 7 + 5 + 2;
             // The 20 frames hold 40 records between them, so 100 records need more bytes than the
             // block has left.
             b[count_at] = 100;
             reseal_block(b, kFirstEventBlock);
         },
         kJournalBadEvent},
        {"negative window", [](Bytes& b) {
             put_journal_u32(b.data() + 20, 0x80000000u);
             // The header checksum covers the first 28 bytes and is stored at byte 28. If it were
             // not renewed, the result would be kJournalDamaged and the negative width would not
             // be what is tested.
             put_journal_u32(b.data() + 28, journal_checksum(b.data(), 28));
         },
         kJournalBadBlock},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding the next.
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_EQ(check(bytes), c.expected) << c.name;
        EXPECT_STRNE(journal_problem_text(check(bytes)), "fine") << c.name;
    }
}

TEST(JournalFormat, AFailedWriteStopsTheWriterForGood) {
    written = WrittenJournal{};
    written.fail_after = 40;  // the header fits, the save block does not
    static JournalWriter writer;
    start_journal_writer(&writer, write_to_memory);
    EXPECT_TRUE(write_journal_header(&writer, "posix", 80, 24));
    EXPECT_FALSE(write_journal_save_block(&writer, kJournalSaveAbsent, nullptr, 0));
    written.fail_after = SIZE_MAX;  // even with room again nothing more is written
    append_journal_event(&writer, kTagRelease, nullptr, 0);
    EXPECT_FALSE(flush_journal_writer(&writer));
    EXPECT_EQ(written.bytes.size(), sizeof(JournalHeader));
}

TEST(TimedemoLine, SizeOptionsPercentilesAndTheLine) {
    struct SizeCase {
        const char* text;
        bool ok;
        int32_t width;
        int32_t height;
    };
    const SizeCase sizes[] = {{"120x40", true, 120, 40}, {"512x160", true, 512, 160}, {"1x1", true, 1, 1},
                              {"0x40", false, 0, 0},     {"120x", false, 0, 0},       {"x40", false, 0, 0},
                              {"120X40", false, 0, 0},   {"12x4x2", false, 0, 0},     {"99999x40", false, 0, 0},
                              {"-5x40", false, 0, 0},    {"", false, 0, 0}};
    for (const SizeCase& c : sizes) {
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(parse_frame_size(c.text, &width, &height), c.ok) << c.text;
        if (c.ok) {
            // Folds both numbers into one comparison: 120x40 becomes 120040. The heights here are
            // below 1000, so two different sizes cannot give the same sum.
            EXPECT_EQ(width * 1000 + height, c.width * 1000 + c.height) << c.text;
        }
    }

    static FrameTimes times;
    // Times go in as seconds and percentiles come out in milliseconds. Of the 100 samples, 98 are
    // 2 ms, the 99th in order is 30 ms and the last is the 5 second one, which reads as 1000 ms.
    // The tolerance of 0.011 allows for a time that rounds into the neighbouring hundredth of a
    // millisecond.
    for (int i = 0; i < 98; ++i) add_frame_time(times, 0.002);
    add_frame_time(times, 0.030);
    add_frame_time(times, 5.0);  // slower than a second: counted in the last bucket
    EXPECT_NEAR(frame_time_percentile(times, 0.5), 2.01, 0.011);
    EXPECT_NEAR(frame_time_percentile(times, 0.99), 30.01, 0.011);
    EXPECT_NEAR(frame_time_percentile(times, 1.0), 1000.0, 0.011);

    char line[256];
    // The rate is derived from the other two values, 300 / 1.5 = 200.0, and the digests are
    // printed as 16 hex digits with the leading zero kept.
    format_timedemo_line(line, sizeof(line), 300, 1.5, 2.0, 30.0, 0x0123456789abcdefull, 0xfedcba9876543210ull);
    EXPECT_STREQ(line, "frames 300 seconds 1.500 fps 200.0 p50 2.00 ms p99 30.00 ms state 0123456789abcdef cells "
                       "fedcba9876543210\n");
}

TEST(TimedemoLine, CellsDigestSeesGlyphsColoursBoldAndSizeOnly) {
    static CellGrid grid;
    for (int i = 0; i < 80 * 24; ++i) grid.frame_cells[i] = Cell{'#', {1, 2, 3}, {4, 5, 6}, 0};
    const uint64_t base = cells_digest(grid, 80, 24);
    // The well-known FNV-1a value for "a" pins the hash itself; the other checks only compare
    // digests with each other.
    EXPECT_EQ(fnv1a64(kFnv64OffsetBasis, reinterpret_cast<const uint8_t*>("a"), 1), 0xaf63dc4c8601ec8cull);
    // Both shapes cover the same 1920 equal cells, so the digests can differ only if the size is
    // hashed too.
    EXPECT_NE(cells_digest(grid, 24, 80), base);
    // An 80x24 frame uses indexes 0 to 1919, so this is the first cell past it.
    grid.frame_cells[80 * 24] = Cell{'x', {9, 9, 9}, {9, 9, 9}, 1};  // outside the frame
    EXPECT_EQ(cells_digest(grid, 80, 24), base);
    struct Change {
        const char* name;
        void (*apply)(Cell&);
        bool changes;
    };
    const Change changes[] = {
        {"glyph", [](Cell& c) { c.glyph = '.'; }, true},
        {"foreground", [](Cell& c) { c.fg[2] = 7; }, true},
        {"background", [](Cell& c) { c.bg[0] = 0; }, true},
        {"bold", [](Cell& c) { c.style = 1; }, true},
    };
    for (const Change& change : changes) {
        // Kept and put back after the comparison, so each change is measured alone against `base`.
        Cell saved = grid.frame_cells[100];
        change.apply(grid.frame_cells[100]);
        EXPECT_EQ(cells_digest(grid, 80, 24) != base, change.changes) << change.name;
        grid.frame_cells[100] = saved;
    }
    grid.frame_cells[5].style = 1;
    const uint64_t bold_one = cells_digest(grid, 80, 24);
    grid.frame_cells[5].style = 9;  // any non-zero style is the same bold
    EXPECT_EQ(cells_digest(grid, 80, 24), bold_one);
}

}  // namespace
