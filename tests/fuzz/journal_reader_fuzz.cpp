// Feeds arbitrary bytes to the journal reader as if they were a journal file: the check
// must name a problem or pass, and a journal that passes must walk from its first event
// to its last with every payload inside the bytes and of the size its tag promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kJournalCapacity) return 0;
    JournalView view;
    if (check_journal(data, static_cast<uint32_t>(size), &view) != kJournalFine) return 0;
    if (view.save_bytes + view.save_size > data + size) std::abort();
    JournalCursor cursor;
    start_journal_cursor(&cursor, &view);
    uint64_t events = 0;
    uint32_t checksum = 0;
    while (uint8_t tag = peek_journal_event(&cursor)) {
        uint32_t payload_size = 0;
        const uint8_t* payload = take_journal_event(&cursor, &payload_size);
        if (payload == nullptr || payload + payload_size > data + size) std::abort();
        if (payload_size < static_cast<uint32_t>(journal_fixed_payload(tag))) std::abort();
        checksum ^= journal_checksum(payload, payload_size);  // every byte is read
        ++events;
    }
    if (events != view.event_count) std::abort();
    return static_cast<int>(checksum & 0);
}
