/*
 * Checks that options are found on a command line only as whole words, and that the text following
 * an option is located correctly. One table drives both the narrow and the UTF-16 search, so the
 * two must agree on each row. Separate cases cover wide characters that would match if cut down to
 * a byte, and options with no word after them.
 */
#include <gtest/gtest.h>

#include "core/options.h"

namespace {

struct OptionCase {
    const char* line;
    const char* option;
    bool present;
};

// A word is bounded by a space, a tab or an end of the line, and case counts. In "---legacy" the
// option's text does occur from the second hyphen on, but the character before it is a hyphen, so
// it is no match.
const OptionCase kOptionCases[] = {
    {"glimmerholt.exe --help", "--help", true},
    {"glimmerholt.exe\t--help", "--help", true},
    {"--help", "--help", true},  // the program's own path is searched too
    {"glimmerholt.exe --help ", "--help", true},
    {"glimmerholt.exe --helpme", "--help", false},
    {"glimmerholt.exe x--help", "--help", false},
    {"glimmerholt.exe --hel", "--help", false},
    {"glimmerholt.exe --HELP", "--help", false},
    {"glimmerholt.exe -help", "--help", false},
    {"glimmerholt.exe --silent --legacy", "--legacy", true},
    {"glimmerholt.exe --silent --legacy", "--silent", true},
    {"glimmerholt.exe --legacy --silent", "--legacy", true},
    {"glimmerholt.exe --legacy --silent", "--silent", true},
    {"glimmerholt.exe ---legacy", "--legacy", false},
    {"glimmerholt.exe --legacy--silent", "--silent", false},
    {"glimmerholt.exe --legacy--silent", "--legacy", false},
    {"", "--help", false},
    {"glimmerholt.exe", "--help", false},
};

TEST(LineHasOption, MatchesWholeWordsOnNarrowLines) {
    for (const OptionCase& c : kOptionCases) {
        EXPECT_EQ(line_has_option(c.line, c.option), c.present) << '"' << c.line << "\" " << c.option;
    }
}

// Windows passes the UTF-16 command line; the same words must count.
TEST(LineHasOption, MatchesTheSameWordsOnWideLines) {
    for (const OptionCase& c : kOptionCases) {
        // The zero fill ends the copied string, because the loop stops before the terminator.
        // Table lines must therefore stay below 64 characters.
        char16_t wide[64] = {};
        for (int i = 0; c.line[i] != '\0'; ++i) wide[i] = static_cast<char16_t>(c.line[i]);
        EXPECT_EQ(line_has_option(wide, c.option), c.present) << '"' << c.line << "\" " << c.option;
    }
}

TEST(LineHasOption, WideCharactersBeyondBytesNeverMatch) {
    // U+012D has 0x2D ('-') as its low byte: it must not pass for a hyphen.
    const char16_t line[] = {u'a', u' ', 0x012D, u'-', u'h', u'e', u'l', u'p', 0};
    EXPECT_FALSE(line_has_option(line, "--help"));
    // U+0120 has 0x20, a space, as its low byte: it must not count as the end of the word.
    const char16_t spaced[] = {u'a', u' ', u'-', u'-', u'h', u'e', u'l', u'p', 0x0120, 0};
    EXPECT_FALSE(line_has_option(spaced, "--help"));
}

}  // namespace

namespace {

// Where the word after an option starts on a Windows-style command line.
TEST(LineOptionValue, FindsTheWordAfterTheWholeOption) {
    struct Case {
        const char* line;
        const char* option;
        const char* value;  // null: no word
    };
    // The result points into the line and runs to its end, so later options and an opening quote
    // stay in it. Spaces and tabs before the word are skipped, and trailing blanks alone give
    // null.
    const Case cases[] = {
        {"g.exe --record run.journal", "--record", "run.journal"},
        {"g.exe --record \t run.journal --silent", "--record", "run.journal --silent"},
        {"g.exe --silent --timedemo \"C:\\my runs\\a.journal\"", "--timedemo", "\"C:\\my runs\\a.journal\""},
        {"g.exe --record", "--record", nullptr},
        {"g.exe --record   ", "--record", nullptr},
        {"g.exe --recorder x", "--record", nullptr},
        {"g.exe x--record y", "--record", nullptr},
        {"g.exe --replay a --record b", "--record", "b"},
        {"", "--record", nullptr},
    };
    for (const Case& c : cases) {
        const char* found = line_option_value(c.line, c.option);
        if (c.value == nullptr) {
            EXPECT_EQ(found, nullptr) << c.line;
        } else {
            // Stops the test on null, as there would be no text to compare.
            ASSERT_NE(found, nullptr) << c.line;
            EXPECT_STREQ(found, c.value) << c.line;
        }
    }
}

}  // namespace
