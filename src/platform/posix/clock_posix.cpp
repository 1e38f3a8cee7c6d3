// Clock and sleep for the terminal backend: the monotonic clock in nanoseconds.
#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace {
constexpr int64_t kNanosecondsPerSecond = 1000000000;
}

int64_t read_counter() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t counter_frequency() {
    return kNanosecondsPerSecond;
}

void sleep_milliseconds(uint32_t milliseconds) {
    // Split because nanosleep rejects a nanosecond field of a full second: 1500 ms becomes 1 s and
    // 500000000 ns.
    timespec remaining {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupting signal leaves the unslept time in remaining, so the next call sleeps only
    // the rest; any other error ends the wait early.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
