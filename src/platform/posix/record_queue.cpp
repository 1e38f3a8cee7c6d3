/*
 * A ring buffer handed out in drains: the caller alternates records_for_this_drain and
 * take_records until the former answers 0. That 0 also clears the per-key marks, which lets a
 * held-back key-down go out in the following drain.
 */
#include "platform/posix/record_queue.h"

namespace {

bool waits_for_next_drain(const RecordQueue& queue) {
    if (queue.count == 0) return false;
    const InputRecord& next = queue.records[queue.head];
    return next.kind == kInputKey && next.key_down && next.key_code < 256 && queue.key_delivered[next.key_code];
}

void end_drain(RecordQueue& queue) {
    queue.drain_open = false;
    for (uint8_t& delivered : queue.key_delivered) delivered = 0;
}

}  // namespace

void queue_record(RecordQueue& queue, const InputRecord& record) {
    if (queue.count == kRecordQueueCapacity) return;
    queue.records[(queue.head + queue.count) % kRecordQueueCapacity] = record;
    ++queue.count;
}

// The count may include records that take_records holds back. With A down, A up, A down queued it
// returns 3, two are taken, then it returns 0, then 1.
uint32_t records_for_this_drain(RecordQueue& queue) {
    if (queue.drain_open && (queue.count == 0 || waits_for_next_drain(queue))) {
        end_drain(queue);
        return 0;
    }
    return queue.count;
}

uint32_t take_records(RecordQueue& queue, InputRecord* records, uint32_t capacity) {
    queue.drain_open = true;
    uint32_t taken = 0;
    while (taken < capacity && queue.count > 0 && !waits_for_next_drain(queue)) {
        const InputRecord& next = queue.records[queue.head];
        if (next.kind == kInputKey && next.key_down && next.key_code < 256) queue.key_delivered[next.key_code] = 1;
        records[taken++] = next;
        queue.head = (queue.head + 1) % kRecordQueueCapacity;
        --queue.count;
    }
    return taken;
}
