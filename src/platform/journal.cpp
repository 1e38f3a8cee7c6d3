/*
 * Encodes, checks and walks the journal's bytes without touching files itself: output leaves
 * through the writer's function pointer, and input is a buffer already in memory. Reading starts
 * with check_journal, which walks all blocks and events once and fills a view; the cursor
 * functions then rely on that pass to stay in bounds. Writing goes from start_journal_writer to
 * the header, the save block and then events, which gather in one buffer until a flush seals them
 * under a checksum.
 */
#include "platform/journal.h"

#include <cstring>

namespace {

constexpr uint64_t kFnv64Prime = 0x100000001B3ull;
constexpr uint32_t kFnv32OffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnv32Prime = 16777619u;
constexpr uint32_t kSaveResultSize = 4;

// The position is the tag's value, so the order must follow JournalTag: entry 14, clicks, is 4
// bytes. A size that disagrees with what the recorder appends would shift the start of the events
// after it.
constexpr int8_t kFixedPayload[kTagCount] = {
    -1,                    // 0 is no tag
    kStartPayload,         // start
    4,                     // elapsed
    kWindowPayload,        // window
    5,                     // record count
    kRecordsFixedPayload,  // records
    1,                     // foreground
    1,                     // find window
    kKeyScanFixedPayload,  // key scan
    3,                     // key poll
    2,                     // engage
    0,                     // release
    kTrackPayload,         // track
    1,                     // captured
    4,                     // clicks
    4,                     // click held
    1,                     // covers monitor
    0,                     // quit
};

// Low byte first: the bytes 0x2C 0x01 give 300.
uint16_t get_u16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// The item bytes that follow a counted event's fixed part, or -1 when the count is
// impossible.
int64_t item_bytes(uint8_t tag, const uint8_t* fixed) {
    if (tag == kTagRecords) {
        // The ok byte comes first in a records event, so its count starts one byte later than a
        // key scan's.
        uint16_t count = get_u16(fixed + 1);
        return count <= kJournalMaxRecords ? static_cast<int64_t>(count) * sizeof(InputRecord) : -1;
    }
    if (tag == kTagKeyScan) {
        uint16_t count = get_u16(fixed);
        return count <= kJournalKeyCodes ? count : -1;
    }
    return 0;
}

// The whole size of the event at offset (tag included), or 0 when it does not fit in end.
uint32_t event_size(const uint8_t* bytes, uint32_t offset, uint32_t end) {
    // The tag is read before any test, so offset must be below end; that also keeps end - offset -
    // 1 from wrapping.
    uint8_t tag = bytes[offset];
    int32_t fixed = journal_fixed_payload(tag);
    // The fixed part has to fit before item_bytes may read the count inside it.
    if (fixed < 0 || end - offset - 1 < static_cast<uint32_t>(fixed)) return 0;
    int64_t items = item_bytes(tag, bytes + offset + 1);
    if (items < 0) return 0;
    // A records event holding 2 records is 1 + 3 + 32 = 36 bytes. The sum is 64-bit, so it cannot
    // wrap before the comparison.
    uint64_t size = 1 + static_cast<uint64_t>(fixed) + static_cast<uint64_t>(items);
    return size <= end - offset ? static_cast<uint32_t>(size) : 0;
}

// Steps by the size of each event until the offset lands exactly on end. Spare bytes at the end
// are parsed as a further event, so they fail either there or at the final count.
JournalProblem check_events(const uint8_t* bytes, uint32_t start, uint32_t end, uint32_t expected) {
    uint32_t count = 0;
    for (uint32_t offset = start; offset < end; ++count) {
        uint32_t size = event_size(bytes, offset, end);
        // Size 0 must end the loop, because the offset would stop advancing.
        if (size == 0) return kJournalBadEvent;
        offset += size;
    }
    return count == expected ? kJournalFine : kJournalBadEvent;
}

JournalProblem check_header(const uint8_t* bytes, uint32_t size, JournalHeader* header) {
    if (size == 0) return kJournalTruncated;  // an empty file: the recording wrote nothing
    if (size < sizeof(kJournalMagic) || std::memcmp(bytes, kJournalMagic, sizeof(kJournalMagic)) != 0) {
        // A short file that agrees with the magic as far as it goes, such as the three bytes GHJ,
        // counts as cut short; other mismatches are foreign.
        return size < sizeof(kJournalMagic) && std::memcmp(bytes, kJournalMagic, size) == 0 ? kJournalTruncated
                                                                                             : kJournalForeign;
    }
    if (size < sizeof(JournalHeader)) return kJournalTruncated;
    std::memcpy(header, bytes, sizeof(JournalHeader));
    // Compared before the checksum, so a journal of another version is named as such even when its
    // header does not pass this layout's checksum.
    if (header->version != kJournalVersion) return kJournalWrongVersion;
    if (journal_checksum(bytes, offsetof(JournalHeader, checksum)) != header->checksum) return kJournalDamaged;
    if (header->window_width < 0 || header->window_height < 0) return kJournalBadBlock;
    return kJournalFine;
}

// One block at offset: its head fits, its size is possible, its checksum holds.
JournalProblem check_block(const uint8_t* bytes, uint32_t size, uint32_t offset, JournalBlockHead* head) {
    // Callers keep offset at or below size, otherwise this unsigned subtraction would wrap and let
    // the copy run past the buffer.
    if (size - offset < sizeof(JournalBlockHead)) return kJournalTruncated;
    std::memcpy(head, bytes + offset, sizeof(JournalBlockHead));
    // A save payload carries its 4 result bytes on top of the file's, so its limit is 1048576 + 4
    // = 1048580.
    uint32_t limit = head->kind == kJournalBlockSave ? kJournalMaxSaveBytes + kSaveResultSize : kJournalMaxEventPayload;
    if ((head->kind != kJournalBlockSave && head->kind != kJournalBlockEvents) || head->payload_size > limit) {
        return kJournalBadBlock;
    }
    // The payload must be present in full before the checksum reads it.
    if (size - offset - sizeof(JournalBlockHead) < head->payload_size) return kJournalTruncated;
    const uint8_t* payload = bytes + offset + sizeof(JournalBlockHead);
    if (journal_checksum(payload, head->payload_size) != head->checksum) return kJournalDamaged;
    return kJournalFine;
}

// The save block has a fixed place, right after the 32-byte header, and its length decides where
// the events start.
JournalProblem check_save_block(const uint8_t* bytes, uint32_t size, JournalView* view) {
    JournalBlockHead head;
    JournalProblem problem = check_block(bytes, size, sizeof(JournalHeader), &head);
    if (problem != kJournalFine) return problem;
    if (head.kind != kJournalBlockSave || head.event_count != 1 || head.payload_size < kSaveResultSize) {
        return kJournalBadBlock;
    }
    const uint8_t* payload = bytes + sizeof(JournalHeader) + sizeof(JournalBlockHead);
    view->save_result = get_journal_u32(payload);
    if (view->save_result > kJournalSaveNoLocation) return kJournalBadBlock;
    view->save_bytes = payload + kSaveResultSize;
    view->save_size = head.payload_size - kSaveResultSize;
    // A 100-byte save has a payload of 104, which puts the first event block at 32 + 16 + 104 =
    // 152.
    view->events_offset = sizeof(JournalHeader) + sizeof(JournalBlockHead) + head.payload_size;
    return kJournalFine;
}

// The checksum covers the payload alone; the head's own fields are checked by kind, limit and
// count when read.
void seal_block(uint32_t kind, uint32_t payload_size, uint32_t event_count, const uint8_t* payload,
                JournalBlockHead* head) {
    head->kind = kind;
    head->payload_size = payload_size;
    head->event_count = event_count;
    head->checksum = journal_checksum(payload, payload_size);
}

// The first failure sticks: later calls return false without reaching the file, so nothing is
// written after a gap.
bool write_bytes(JournalWriter* writer, const uint8_t* bytes, uint32_t count) {
    if (writer->failed) return false;
    if (!writer->write(bytes, count)) writer->failed = true;
    return !writer->failed;
}

}  // namespace

int32_t journal_fixed_payload(uint8_t tag) { return tag < kTagCount ? kFixedPayload[tag] : -1; }

uint64_t fnv1a64(uint64_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= kFnv64Prime;
    }
    return hash;
}

// The multiplication is meant to wrap at 32 bits. write_journal_save_block runs the same steps by
// hand, so the two must change together.
uint32_t journal_checksum(const uint8_t* bytes, size_t count) {
    uint32_t hash = kFnv32OffsetBasis;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= kFnv32Prime;
    }
    return hash;
}

void put_journal_u32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The bytes are widened to unsigned before shifting, because a promoted int would have its sign
// bit hit by a top byte of 0x80 or more.
uint32_t get_journal_u32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// A failure leaves the view partly filled, so it may be used only after kJournalFine.
JournalProblem check_journal(const uint8_t* bytes, uint32_t size, JournalView* view) {
    *view = JournalView{};
    JournalProblem problem = check_header(bytes, size, &view->header);
    if (problem == kJournalFine) problem = check_save_block(bytes, size, view);
    if (problem != kJournalFine) return problem;
    view->bytes = bytes;
    view->size = size;
    // A journal that ends right after its save block skips this loop and is fine, with an event
    // count of 0.
    for (uint32_t offset = view->events_offset; offset < size;) {
        JournalBlockHead head;
        problem = check_block(bytes, size, offset, &head);
        if (problem != kJournalFine) return problem;
        // Refuses a second save block and an event block without events; flush_journal_writer
        // produces no empty block either.
        if (head.kind != kJournalBlockEvents || head.event_count == 0) return kJournalBadBlock;
        uint32_t start = offset + sizeof(JournalBlockHead);
        problem = check_events(bytes, start, start + head.payload_size, head.event_count);
        if (problem != kJournalFine) return problem;
        view->event_count += head.event_count;
        offset = start + head.payload_size;
    }
    return kJournalFine;
}

const char* journal_problem_text(JournalProblem problem) {
    switch (problem) {
        case kJournalFine: return "fine";
        case kJournalUnreadable: return "cannot be read";
        case kJournalTooLarge: return "is too large for a journal";
        case kJournalForeign: return "is not a Glimmerholt journal";
        case kJournalWrongVersion: return "is a journal of another version";
        case kJournalTruncated: return "is cut short (truncated)";
        case kJournalDamaged: return "is damaged (a checksum does not match)";
        case kJournalBadBlock: return "has a block of impossible kind, size or place";
        case kJournalBadEvent: return "has an unknown event or a count that does not fit";
    }
    return "is unusable";
}

// Starts at the end of an imaginary empty block, so the first peek loads the first real block
// through the same path as later ones.
void start_journal_cursor(JournalCursor* cursor, const JournalView* view) {
    cursor->view = view;
    cursor->block_offset = view->events_offset;
    cursor->event_offset = view->events_offset;
    cursor->block_end = view->events_offset;
}

uint8_t peek_journal_event(JournalCursor* cursor) {
    const JournalView& view = *cursor->view;
    // Loads the next block once the current one is used up. A head at 52 with a payload of 40 puts
    // the next event at 68 and block_end at 108.
    while (cursor->event_offset >= cursor->block_end) {
        // A checked journal contains no tag 0, which leaves 0 free to mean the end.
        if (cursor->block_end >= view.size) return 0;
        cursor->block_offset = cursor->block_end;
        cursor->block_end = cursor->block_offset + sizeof(JournalBlockHead) +
                            get_journal_u32(view.bytes + cursor->block_offset + offsetof(JournalBlockHead, payload_size));
        cursor->event_offset = cursor->block_offset + sizeof(JournalBlockHead);
    }
    return view.bytes[cursor->event_offset];
}

const uint8_t* take_journal_event(JournalCursor* cursor, uint32_t* payload_size) {
    *payload_size = 0;
    // Besides finding the end, the peek moves the cursor into the next block when needed;
    // event_size relies on that. The returned pointer leads into the journal's buffer, so it lasts
    // as long as that buffer.
    if (peek_journal_event(cursor) == 0) return nullptr;
    uint32_t size = event_size(cursor->view->bytes, cursor->event_offset, cursor->block_end);
    const uint8_t* payload = cursor->view->bytes + cursor->event_offset + 1;
    *payload_size = size - 1;
    cursor->event_offset += size;
    return payload;
}

void start_journal_writer(JournalWriter* writer, bool (*write)(const uint8_t*, uint32_t)) {
    writer->payload_size = 0;
    writer->event_count = 0;
    writer->failed = false;
    writer->write = write;
}

bool write_journal_header(JournalWriter* writer, const char* build, int32_t width, int32_t height) {
    JournalHeader header{};
    std::memcpy(header.magic, kJournalMagic, sizeof(kJournalMagic));
    header.version = kJournalVersion;
    // The zeroed header supplies the padding. A name of 8 characters or more fills the field and
    // leaves no NUL behind it.
    for (size_t i = 0; i < sizeof(header.build) && build[i] != '\0'; ++i) header.build[i] = static_cast<uint8_t>(build[i]);
    header.window_width = width;
    header.window_height = height;
    header.checksum = journal_checksum(reinterpret_cast<const uint8_t*>(&header), offsetof(JournalHeader, checksum));
    return write_bytes(writer, reinterpret_cast<const uint8_t*>(&header), sizeof(header));
}

bool write_journal_save_block(JournalWriter* writer, uint32_t result, const uint8_t* bytes, uint32_t count) {
    // A save over the limit keeps its result but loses its bytes, so the block stays within what
    // check_block accepts.
    if (count > kJournalMaxSaveBytes) count = 0;
    // The result and the bytes are checksummed as one payload.
    uint8_t result_bytes[kSaveResultSize];
    put_journal_u32(result_bytes, result);
    JournalBlockHead head{};
    head.kind = kJournalBlockSave;
    head.payload_size = kSaveResultSize + count;
    head.event_count = 1;
    // Hashing the two pieces in sequence gives the value journal_checksum finds over the joined
    // payload, without building a joined copy.
    uint32_t hash = kFnv32OffsetBasis;
    for (uint8_t byte : result_bytes) hash = (hash ^ byte) * kFnv32Prime;
    for (uint32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * kFnv32Prime;
    head.checksum = hash;
    return write_bytes(writer, reinterpret_cast<const uint8_t*>(&head), sizeof(head)) &&
           write_bytes(writer, result_bytes, kSaveResultSize) && write_bytes(writer, bytes, count);
}

void append_journal_event(JournalWriter* writer, uint8_t tag, const uint8_t* payload, uint32_t size) {
    // An event that would not fit even an empty block is dropped; with the tag counted, 65535
    // payload bytes is the largest accepted.
    if (1 + size > kJournalMaxEventPayload) return;
    // Has to precede the address below, since a flush sets payload_size back to 0. With 65530
    // bytes gathered, an event of 10 more makes 65541 and goes into a new block.
    if (writer->payload_size + 1 + size > kJournalMaxEventPayload) flush_journal_writer(writer);
    uint8_t* at = writer->block + sizeof(JournalBlockHead) + writer->payload_size;
    at[0] = tag;
    if (size > 0) std::memcpy(at + 1, payload, size);
    writer->payload_size += 1 + size;
    writer->event_count += 1;
}

bool flush_journal_writer(JournalWriter* writer) {
    if (writer->event_count == 0) return !writer->failed;
    JournalBlockHead head;
    seal_block(kJournalBlockEvents, writer->payload_size, writer->event_count, writer->block + sizeof(JournalBlockHead),
               &head);
    // The front of the buffer is reserved for the head, so head and payload leave in a single
    // write.
    std::memcpy(writer->block, &head, sizeof(head));
    uint32_t total = static_cast<uint32_t>(sizeof(JournalBlockHead)) + writer->payload_size;
    // The counters are cleared whether or not the write succeeds, so appending after a failure
    // cannot run off the buffer.
    writer->payload_size = 0;
    writer->event_count = 0;
    return write_bytes(writer, writer->block, total);
}
