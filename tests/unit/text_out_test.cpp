/*
 * Appends text, decimal numbers and single bytes into caller-owned storage, then reads the result
 * back two ways: by length through text_of, and as a C string through terminated_text. The two
 * readings differ once the storage is full, because the NUL then takes the place of the last kept
 * byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text_out.h"

namespace {

std::string text_of(const TextOut& out) { return std::string(reinterpret_cast<const char*>(out.bytes), out.length); }

TEST(TextOut, AppendsTextNumbersAndBytes) {
    uint8_t storage[64];
    TextOut out = text_over(storage);
    EXPECT_EQ(out.capacity, 64u);
    append_text(out, "hp ");
    append_number(out, 0);
    append_text(out, "");
    append_byte(out, '/');
    append_number(out, 4294967295u);
    append_text(out, " ");
    append_number(out, 100);
    EXPECT_EQ(text_of(out), "hp 0/4294967295 100");
    EXPECT_STREQ(terminated_text(out), "hp 0/4294967295 100");
    EXPECT_EQ(out.length, 19u) << "the NUL is not part of the text";
}

// Whatever is appended, nothing is written past the storage: a guard byte after it stays.
TEST(TextOut, DropsWhatDoesNotFitAndTerminatesInsideTheStorage) {
    struct Case {
        uint32_t capacity;
        const char* text;
        uint32_t number;
        const char* kept;
        const char* terminated;
    };
    // At capacity 5, "abc" leaves two bytes, so 12345 keeps only its leading "12" and the 'z' is
    // dropped; terminating then costs the 2. Capacity 10 is the first with room for all nine
    // characters and the NUL.
    const Case cases[] = {
        {0, "abc", 7, "", ""},
        {1, "abc", 7, "a", ""},
        {4, "abc", 7, "abc7", "abc"},
        {5, "abc", 12345, "abc12", "abc1"},
        {8, "abc", 12345, "abc12345", "abc1234"},
        {9, "abc", 12345, "abc12345z", "abc12345"},
        {10, "abc", 12345, "abc12345z", "abc12345z"},
    };
    for (const Case& c : cases) {
        uint8_t storage[16];
        // The storage is larger than the largest capacity, so storage[c.capacity] is a real byte
        // that can act as the guard.
        for (uint8_t& byte : storage) byte = '#';
        TextOut out = text_over(storage, c.capacity);
        append_text(out, c.text);
        append_number(out, c.number);
        append_byte(out, 'z');
        EXPECT_EQ(text_of(out), c.kept) << c.capacity;
        EXPECT_STREQ(terminated_text(out), c.terminated) << c.capacity;
        EXPECT_LE(out.length, c.capacity);
        EXPECT_EQ(storage[c.capacity], '#') << "written past capacity " << c.capacity;
    }
}

}  // namespace
