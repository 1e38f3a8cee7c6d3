#pragma once
// Asking a console whose answers come back as input (the Windows console with virtual
// terminal input) whether it can hold a frame back until the frame is complete: a mode
// request for synchronized output (DECRQM "\e[?2026$p"), then the primary device
// attributes ("\e[c"), which every console that understands requests answers and which,
// asked last, mark the end of the answers. The wait is bounded: a console that answers
// nothing costs that wait once at start-up and is taken not to have the mode.
#include <cstdint>

// The calls the question needs, as a table so that tests can script the console.
struct ConsoleReplyChannel {
    bool (*write_query)(const uint8_t* bytes, uint32_t count);
    // Waits at most wait_milliseconds for input and puts the characters it brings (at most
    // capacity) into bytes; the count, 0 when nothing came, -1 when reading failed.
    int32_t (*read_reply)(uint8_t* bytes, uint32_t capacity, uint32_t wait_milliseconds);
    uint32_t (*now_milliseconds)();
};

extern const char kSynchronizedOutputQuery[];
constexpr uint32_t kReplyWaitMilliseconds = 300;
// The answers read at most: far more than the two a console sends, and any keys typed.
constexpr uint32_t kReplyCapacity = 256;

// True when the console reported mode 2026 as one it knows and can switch.
bool ask_synchronized_output(const ConsoleReplyChannel& channel);
