#pragma once
// The journal file: everything the game read from the outside world during one run, so a
// replay feeds the very same functions the same answers. Little-endian, versioned:
//
//   header (32 bytes)  magic "GHJOURNL", version, build, window size at start, checksum
//   block (16-byte head + payload), each with its own FNV-1a checksum:
//     one save block first: how reading the save file at start-up went, and its bytes
//     then event blocks: events of one tag byte each followed by its fixed payload (two
//     tags, the input records and the key scan, carry a count and that many items)
//
// Blocks are written whole, so a run cut short leaves a journal that ends at a block. A
// reader checks the header, every block's size, checksum and event count, and every
// event's tag and size before anything is used.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

constexpr uint8_t kJournalMagic[8] = {'G', 'H', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr uint32_t kJournalVersion = 1;
constexpr uint32_t kJournalBlockEvents = 1;
constexpr uint32_t kJournalBlockSave = 2;
constexpr uint32_t kJournalMaxEventPayload = 65536;  // an event block's payload at most
constexpr uint32_t kJournalMaxSaveBytes = 1u << 20;  // the save block's file bytes at most
constexpr uint32_t kJournalMaxRecords = 128;         // input records in one event
constexpr uint32_t kJournalKeyCodes = 256;
// The largest journal a replay reads: hours of play.
constexpr uint32_t kJournalCapacity = 64u << 20;

struct JournalHeader {
    uint8_t magic[8];
    uint32_t version;
    uint8_t build[8];  // "posix" or "win32", NUL-padded: which backend recorded it
    int32_t window_width;
    int32_t window_height;
    uint32_t checksum;  // 32-bit FNV-1a of the 28 bytes before it
};
static_assert(sizeof(JournalHeader) == 32);
static_assert(offsetof(JournalHeader, version) == 8 && offsetof(JournalHeader, build) == 12);
static_assert(offsetof(JournalHeader, window_width) == 20 && offsetof(JournalHeader, checksum) == 28);

struct JournalBlockHead {
    uint32_t kind;  // kJournalBlockEvents or kJournalBlockSave
    uint32_t payload_size;
    uint32_t event_count;  // events in the payload; 1 for the save block
    uint32_t checksum;     // 32-bit FNV-1a of the payload
};
static_assert(sizeof(JournalBlockHead) == 16);
static_assert(offsetof(JournalBlockHead, payload_size) == 4 && offsetof(JournalBlockHead, checksum) == 12);

// How reading the save file at start-up went (the save block's first 4 bytes).
enum JournalSaveResult : uint32_t {
    kJournalSaveRead = 0,
    kJournalSaveAbsent = 1,
    kJournalSaveUnreadable = 2,
    kJournalSaveNoLocation = 3,
};

// Event tags. Sizes are the payload after the tag byte.
enum JournalTag : uint8_t {
    kTagStart = 1,         // settings 4, game window id 1, focused window id 1
    kTagElapsed = 2,       // the frame's elapsed seconds, float bits 4
    kTagWindow = 3,        // read ok 1, left, top, width, height 4 each
    kTagRecordCount = 4,   // ok 1, count 4
    kTagRecords = 5,       // ok 1, count 2, count input records of 16 bytes
    kTagForeground = 6,    // window id 1
    kTagFindWindow = 7,    // window id 1
    kTagKeyScan = 8,       // count 2, count key codes 1 each: the keys down in a poll of 0..255
    kTagKeyPoll = 9,       // code 2, down 1: one poll outside a full scan
    kTagEngage = 10,       // window id 1, result 1
    kTagRelease = 11,      // nothing
    kTagTrack = 12,        // ok 1, dx 4, dy 4
    kTagCaptured = 13,     // window id 1
    kTagClicks = 14,       // swallowed clicks taken 4
    kTagClickHeld = 15,    // the held word 4
    kTagCoversMonitor = 16,  // result 1
    kTagQuit = 17,         // quit_requested was found set after the call before
    kTagCount = 18,
};

constexpr uint32_t kStartPayload = 6;
constexpr uint32_t kWindowPayload = 17;
constexpr uint32_t kRecordsFixedPayload = 3;
constexpr uint32_t kKeyScanFixedPayload = 2;
constexpr uint32_t kTrackPayload = 9;

// The fixed payload of a tag (for the two counted tags, the part before the items), or
// -1 for a tag that does not exist.
int32_t journal_fixed_payload(uint8_t tag);

// 64-bit FNV-1a (offset basis 0xCBF29CE484222325, prime 0x100000001B3), continuing from hash.
constexpr uint64_t kFnv64OffsetBasis = 0xCBF29CE484222325ull;
uint64_t fnv1a64(uint64_t hash, const uint8_t* bytes, size_t count);
uint32_t journal_checksum(const uint8_t* bytes, size_t count);

// ---------------------------------------------------------------------------------
// Reading

enum JournalProblem : uint8_t {
    kJournalFine = 0,
    kJournalUnreadable,     // the file could not be opened or read
    kJournalTooLarge,       // larger than kJournalCapacity
    kJournalForeign,        // no journal magic: not a journal
    kJournalWrongVersion,   // a journal of another version
    kJournalTruncated,      // ends inside the header or a block
    kJournalDamaged,        // a checksum does not match
    kJournalBadBlock,       // a block's kind, size or place is impossible
    kJournalBadEvent,       // an unknown tag, or a count or size that does not fit
};

// A checked journal in memory. The pointers point into the bytes handed to the check.
struct JournalView {
    JournalHeader header;
    uint32_t save_result;  // JournalSaveResult
    const uint8_t* save_bytes;
    uint32_t save_size;
    const uint8_t* bytes;     // the whole journal
    uint32_t size;
    uint32_t events_offset;   // first event block's head
    uint64_t event_count;
};

// Checks every part of the journal; kJournalFine fills view.
JournalProblem check_journal(const uint8_t* bytes, uint32_t size, JournalView* view);

// What a problem is, in a few words for the error line.
const char* journal_problem_text(JournalProblem problem);

// Walks the events of a checked journal in order.
struct JournalCursor {
    const JournalView* view;
    uint32_t block_offset;    // head of the current block
    uint32_t event_offset;    // next event, within the whole journal
    uint32_t block_end;
};
void start_journal_cursor(JournalCursor* cursor, const JournalView* view);
// The next event's tag, or 0 at the end; does not move.
uint8_t peek_journal_event(JournalCursor* cursor);
// The next event's payload (after its tag) and moves past it.
const uint8_t* take_journal_event(JournalCursor* cursor, uint32_t* payload_size);

// ---------------------------------------------------------------------------------
// Writing: events gather in a fixed block and are written when it is full.

struct JournalWriter {
    uint8_t block[sizeof(JournalBlockHead) + kJournalMaxEventPayload];
    uint32_t payload_size;
    uint32_t event_count;
    bool failed;  // a write failed: nothing more is written
    // Writes the bytes to the file; false on failure.
    bool (*write)(const uint8_t* bytes, uint32_t count);
};

void start_journal_writer(JournalWriter* writer, bool (*write)(const uint8_t*, uint32_t));
bool write_journal_header(JournalWriter* writer, const char* build, int32_t width, int32_t height);
bool write_journal_save_block(JournalWriter* writer, uint32_t result, const uint8_t* bytes, uint32_t count);
// Appends one event (tag and payload), writing the block first when it would not fit.
void append_journal_event(JournalWriter* writer, uint8_t tag, const uint8_t* payload, uint32_t size);
// Writes the gathered events as a block; nothing when there are none.
bool flush_journal_writer(JournalWriter* writer);

// Little-endian helpers for payloads.
void put_journal_u32(uint8_t* at, uint32_t value);
uint32_t get_journal_u32(const uint8_t* at);
