// Asking a console whose answers come back as input whether it can hold frames back,
// against a scripted console: its answers arrive in pieces over a scripted clock.
#include "platform/console_mode_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One read's worth of input: after after_milliseconds of the wait, these characters.
struct Arrival {
    // Counted from the previous arrival, not from the start of the query. read_reply lowers it
    // when a wait ends too early, so it holds what is still left.
    uint32_t after_milliseconds;
    std::string characters;
};

// The channel's functions receive no context argument, so the script and its records live in one
// global. Tests fill it by position; changing the field order means changing those initialisers.
struct ScriptedConsole {
    bool write_fails;
    bool read_fails;
    std::vector<Arrival> arrivals;
    size_t next;
    uint32_t clock;
    std::string written;
    int reads;
    uint32_t longest_wait;
};
ScriptedConsole scripted;

bool write_query(const uint8_t* bytes, uint32_t count) {
    if (scripted.write_fails) return false;
    scripted.written.append(reinterpret_cast<const char*>(bytes), count);
    return true;
}

int32_t read_reply(uint8_t* bytes, uint32_t capacity, uint32_t wait_milliseconds) {
    ++scripted.reads;
    if (wait_milliseconds > scripted.longest_wait) scripted.longest_wait = wait_milliseconds;
    if (scripted.read_fails) return -1;
    // An arrival due exactly at the end of the wait still counts as received.
    if (scripted.next == scripted.arrivals.size() || scripted.arrivals[scripted.next].after_milliseconds > wait_milliseconds) {
        if (scripted.next < scripted.arrivals.size()) scripted.arrivals[scripted.next].after_milliseconds -= wait_milliseconds;
        scripted.clock += wait_milliseconds;  // the whole wait, nothing came
        return 0;
    }
    // The arrival is used up even when capacity cuts it short; the characters that did not fit are
    // lost.
    const Arrival& arrival = scripted.arrivals[scripted.next++];
    scripted.clock += arrival.after_milliseconds;
    const uint32_t count = static_cast<uint32_t>(arrival.characters.size()) < capacity
                               ? static_cast<uint32_t>(arrival.characters.size())
                               : capacity;
    std::memcpy(bytes, arrival.characters.data(), count);
    return static_cast<int32_t>(count);
}

// Time moves only inside read_reply, so the expected times are exact and no test really sleeps.
uint32_t now() { return scripted.clock; }

const ConsoleReplyChannel kScripted = {write_query, read_reply, now};

TEST(ConsoleModeQuery, AnswersOfTheConsoleAndNoAnswer) {
    struct Case {
        const char* name;
        bool write_fails;
        bool read_fails;
        std::vector<Arrival> arrivals;
        bool supported;
        int reads;           // the reads made: none after the end of the answers
        uint32_t time_taken;  // on the scripted clock
    };
    // The reply to the attributes request, whose final c serves as the end mark. It lets a console
    // without the mode be recognised after 20 ms instead of the whole wait.
    const std::string attributes = "\x1b[?61;4;6;7;14;21;22;23;24;28;32;42c";
    // The answer in pieces splits both replies across reads: five reads taking 1 + 2 + 3 + 4 + 5 =
    // 15 ms. In the case without an end mark, the second read may wait only for what the first 100
    // ms left over.
    const Case cases[] = {
        {"reset but switchable", false, false, {{20, "\x1b[?2026;2$y" + attributes}}, true, 1, 20},
        {"set", false, false, {{5, "\x1b[?2026;1$y"}, {5, attributes}}, true, 2, 10},
        {"not recognised", false, false, {{20, "\x1b[?2026;0$y" + attributes}}, false, 1, 20},
        {"permanently reset", false, false, {{20, "\x1b[?2026;4$y" + attributes}}, false, 1, 20},
        {"no mode report, only the attributes", false, false, {{20, attributes}}, false, 1, 20},
        {"answer in pieces, a key typed first", false, false,
         {{1, "w"}, {2, "\x1b[?20"}, {3, "26;2$"}, {4, "y\x1b[?1;0"}, {5, "c"}}, true, 5, 15},
        {"no answer: the whole wait, then no", false, false, {}, false, 1, kReplyWaitMilliseconds},
        {"mode report without the end mark: counted when the wait ends", false, false,
         {{100, "\x1b[?2026;2$y"}}, true, 2, kReplyWaitMilliseconds},
        {"the end mark after the wait is not waited for", false, false,
         {{kReplyWaitMilliseconds + 1, "\x1b[?2026;2$y" + attributes}}, false, 1, kReplyWaitMilliseconds},
        {"query not written: nothing read", true, false, {{1, "\x1b[?2026;2$y" + attributes}}, false, 0, 0},
        {"reading fails", false, true, {{1, "\x1b[?2026;2$y" + attributes}}, false, 1, 0},
    };
    for (const Case& c : cases) {
        // The clock starts at 1000 rather than 0, so a wait measured from zero instead of from the
        // query's start would show.
        scripted = {c.write_fails, c.read_fails, c.arrivals, 0, 1000, "", 0, 0};
        EXPECT_EQ(ask_synchronized_output(kScripted), c.supported) << c.name;
        EXPECT_EQ(scripted.reads, c.reads) << c.name;
        EXPECT_EQ(scripted.clock - 1000, c.time_taken) << c.name;
        EXPECT_LE(scripted.longest_wait, kReplyWaitMilliseconds) << c.name;
        // Both requests go out together, the mode first and the attributes after it.
        EXPECT_EQ(scripted.written, c.write_fails ? "" : "\x1b[?2026$p\x1b[c") << c.name;
    }
}

TEST(ConsoleModeQuery, EndlessTypingFillsTheRoomAndStops) {
    std::vector<Arrival> keys;
    for (int i = 0; i < 100; ++i) keys.push_back({1, "wwwwwwwwww"});
    scripted = {false, false, keys, 0, 0, "", 0, 0};
    EXPECT_FALSE(ask_synchronized_output(kScripted));
    // Rounded up, because the last read may get only part of its ten characters: a room of 25
    // would take three reads, of 10, 10 and 5.
    EXPECT_EQ(scripted.reads, static_cast<int>((kReplyCapacity + 9) / 10));
}

}  // namespace
