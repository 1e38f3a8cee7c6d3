// The terminal backend's one write-everything helper exists only in the POSIX build.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/posix/write_fully.h"

namespace {

// More than a pipe holds at once: the writes come back short and are carried on.
TEST(WriteFully, WritesAllOfABufferLargerThanThePipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::vector<uint8_t> sent(300000);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        uint8_t chunk[4096];
        ssize_t got = 0;
        while ((got = read(ends[0], chunk, sizeof chunk)) > 0) received.insert(received.end(), chunk, chunk + got);
    });
    EXPECT_TRUE(write_fully(ends[1], sent.data(), sent.size()));
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(received, sent);
}

TEST(WriteFully, AFailedWriteStopsAndSaysWhy) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    close(ends[1]);
    int error = 0;
    const uint8_t byte = 1;
    EXPECT_FALSE(write_fully(ends[1], &byte, 1, &error));
    EXPECT_EQ(error, EBADF);
    EXPECT_TRUE(write_fully(ends[1], &byte, 0, &error)) << "nothing to write is no failure";
}

}  // namespace
#endif
