// The terminal backend's record queue exists only in the POSIX build.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/record_queue.h"

namespace {

// Records as words: "S+" a key-down of S, "S-" its key-up, "F" a focus record, "M" a
// mouse record.
InputRecord record_from(const std::string& word) {
    InputRecord record{};
    if (word == "F") {
        record.kind = kInputFocus;
    } else if (word == "M") {
        record.kind = kInputMouse;
    } else {
        record.kind = kInputKey;
        record.key_code = static_cast<uint16_t>(word[0]);
        record.key_down = word[1] == '+' ? 1 : 0;
    }
    return record;
}

std::string word_from(const InputRecord& record) {
    if (record.kind == kInputFocus) return "F";
    if (record.kind == kInputMouse) return "M";
    return std::string(1, static_cast<char>(record.key_code)) + (record.key_down ? "+" : "-");
}

// Drains as the game update does, reading at most `batch` records at a time, until the
// queue is empty; each drain's records, with " |" after each drain.
std::string drain_all(RecordQueue& queue, uint32_t batch) {
    std::string out;
    for (int drains = 0; drains < 100 && queue.count > 0; ++drains) {
        while (records_for_this_drain(queue) > 0) {
            InputRecord records[kRecordQueueCapacity];
            uint32_t taken = take_records(queue, records, batch);
            if (taken == 0) break;
            for (uint32_t i = 0; i < taken; ++i) out += word_from(records[i]) + " ";
        }
        out += "|";
    }
    return out;
}

struct DrainCase {
    const char* name;
    std::vector<std::string> queued;
    uint32_t batch;
    const char* drains;
};

class RecordQueueDrains : public ::testing::TestWithParam<DrainCase> {};

TEST_P(RecordQueueDrains, OneKeyDownOfEachKeyPerDrain) {
    const DrainCase& c = GetParam();
    RecordQueue queue{};
    for (const std::string& word : c.queued) queue_record(queue, record_from(word));
    EXPECT_EQ(drain_all(queue, c.batch), c.drains) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    TerminalRecords, RecordQueueDrains,
    ::testing::Values(
        DrainCase{"different keys go out together", {"S+", "W+", "F", "M", "D+"}, 128, "S+ W+ F M D+ |"},
        DrainCase{"two taps read together go out in two drains", {"S+", "S+"}, 128, "S+ |S+ |"},
        DrainCase{"a release between them does not merge the taps", {"S+", "S-", "S+", "S-"}, 128, "S+ S- |S+ S- |"},
        DrainCase{"records after the second tap wait with it", {"S+", "W+", "S+", "W+", "F"}, 128,
                  "S+ W+ |S+ W+ F |"},
        DrainCase{"small batches keep the rule across reads", {"S+", "W+", "D+", "S+"}, 1, "S+ W+ D+ |S+ |"},
        DrainCase{"releases alone never wait", {"S-", "S-", "S-"}, 128, "S- S- S- |"}),
    [](const ::testing::TestParamInfo<DrainCase>& param_info) { return "case" + std::to_string(param_info.index); });

TEST(RecordQueue, AFloodKeepsTheFirstRecordsAndDropsTheRest) {
    RecordQueue queue{};
    for (uint32_t i = 0; i < kRecordQueueCapacity + 10; ++i) queue_record(queue, record_from(i % 2 ? "F" : "M"));
    EXPECT_EQ(queue.count, kRecordQueueCapacity);
    InputRecord records[kRecordQueueCapacity];
    ASSERT_EQ(records_for_this_drain(queue), kRecordQueueCapacity);
    EXPECT_EQ(take_records(queue, records, kRecordQueueCapacity), kRecordQueueCapacity);
    EXPECT_EQ(word_from(records[0]), "M");
    EXPECT_EQ(word_from(records[kRecordQueueCapacity - 1]), "F");
    EXPECT_EQ(records_for_this_drain(queue), 0u);
    // The ring wraps: records queued after the drain come out in order.
    queue_record(queue, record_from("S+"));
    queue_record(queue, record_from("S+"));
    EXPECT_EQ(drain_all(queue, 128), "S+ |S+ |");
}

}  // namespace
#endif
