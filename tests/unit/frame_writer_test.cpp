// The writer thread delivers every frame whole, one write each, in the order sent; the
// stop waits for the last; a failed write ends the frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/frame_writer.h"

namespace {

// What the sink was given, call by call. Written by the writer thread; read by the test
// after stop_frame_writer, which joins it.
struct Recording {
    std::mutex lock;
    std::vector<std::string> writes;
    std::atomic<int> fail_at{-1};    // the write (0-based) that fails, -1 none
    std::atomic<bool> blocked{false};  // writes wait while set
};
Recording recording;

bool recording_sink(const uint8_t* bytes, uint32_t count) {
    while (recording.blocked.load()) std::this_thread::yield();
    std::lock_guard<std::mutex> hold(recording.lock);
    int index = static_cast<int>(recording.writes.size());
    recording.writes.emplace_back(reinterpret_cast<const char*>(bytes), count);
    return index != recording.fail_at.load();
}

// Frame n: n's digits, then a run of bytes of a length that differs from frame to frame
// (up to the largest output), so a torn or swapped frame shows.
std::string frame_text(int n) {
    std::string text = "frame " + std::to_string(n) + ":";
    size_t length = n % 7 == 3 ? kFrameOutputCapacity - text.size() : static_cast<size_t>(n * 7919 % 200000);
    text.append(length, static_cast<char>('a' + n % 26));
    return text;
}

void send(int n) {
    FrameOutput& output = claim_frame_output();
    std::string text = frame_text(n);
    std::memcpy(output.bytes, text.data(), text.size());
    output.length = static_cast<uint32_t>(text.size());
    send_frame_output();
}

class FrameWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        recording.writes.clear();
        recording.fail_at = -1;
        recording.blocked = false;
    }
};

}  // namespace

TEST_F(FrameWriterTest, FramesGoOutWholeOnceEachAndInOrder) {
    constexpr int kFrames = 40;
    start_frame_writer(recording_sink);
    for (int n = 0; n < kFrames; ++n) send(n);
    EXPECT_TRUE(stop_frame_writer());
    ASSERT_EQ(recording.writes.size(), static_cast<size_t>(kFrames));
    for (int n = 0; n < kFrames; ++n) {
        EXPECT_TRUE(recording.writes[n] == frame_text(n)) << "write " << n << " is not frame " << n;
    }
}

TEST_F(FrameWriterTest, StopWaitsUntilTheLastFrameIsWritten) {
    recording.blocked = true;  // the terminal takes nothing for now
    start_frame_writer(recording_sink);
    send(1);
    send(2);  // waits behind the first: the main thread goes on
    std::atomic<bool> stopping{false};
    std::thread terminal([&] {
        while (!stopping.load()) std::this_thread::yield();
        recording.blocked = false;  // the terminal reads again only once the stop began
    });
    stopping = true;
    EXPECT_TRUE(stop_frame_writer());
    terminal.join();
    ASSERT_EQ(recording.writes.size(), 2u);
    EXPECT_TRUE(recording.writes[0] == frame_text(1));
    EXPECT_TRUE(recording.writes[1] == frame_text(2));
}

TEST_F(FrameWriterTest, AFailedWriteEndsTheFramesAndLaterOnesAreDropped) {
    recording.fail_at = 2;
    start_frame_writer(recording_sink);
    int sent_before_refusal = 0;
    for (int n = 0; n < 50; ++n) {
        FrameOutput& output = claim_frame_output();
        output.bytes[0] = static_cast<uint8_t>(n);
        output.length = 1;
        if (!send_frame_output()) break;
        ++sent_before_refusal;
    }
    EXPECT_FALSE(stop_frame_writer());
    // The failure is seen by the send after the writer met it, at most two frames later.
    EXPECT_GE(sent_before_refusal, 3);
    EXPECT_LE(sent_before_refusal, 5);
    EXPECT_EQ(recording.writes.size(), 3u) << "frames after the failed one were still written";
}

TEST_F(FrameWriterTest, TheWriterStartsAgainAfterAStop) {
    for (int round = 0; round < 2; ++round) {
        SetUp();
        start_frame_writer(recording_sink);
        send(round);
        EXPECT_TRUE(stop_frame_writer());
        ASSERT_EQ(recording.writes.size(), 1u);
        EXPECT_TRUE(recording.writes[0] == frame_text(round));
    }
}
