#pragma once
// The console input records that a terminal's reports became, waiting for the game
// update to drain them. The update takes the presses of one drain (one sub-step) as a
// set, so two presses of the same key in one drain would count once: a terminal that is
// read late (a busy machine, a slow frame) can hand over two quick taps together. The
// queue therefore ends a drain before a second key-down record of a key; it goes out in
// the next one. Pure record keeping with fixed storage; no OS calls.
#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t kRecordQueueCapacity = 512;

// Process lifetime (one per terminal backend, tests keep their own); main thread only.
struct RecordQueue {
    InputRecord records[kRecordQueueCapacity];
    uint32_t head;
    uint32_t count;
    bool drain_open;             // records went out since the last drain ended
    uint8_t key_delivered[256];  // 1 = a key-down record of this key went out in this drain
};

// Adds a record at the end; a flood drops what does not fit.
void queue_record(RecordQueue& queue, const InputRecord& record);
// What the drain may still read now; 0 ends the drain (the next call starts a new one).
uint32_t records_for_this_drain(RecordQueue& queue);
// Takes up to capacity records of the current drain, in order.
uint32_t take_records(RecordQueue& queue, InputRecord* records, uint32_t capacity);
