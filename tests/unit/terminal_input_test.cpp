// The terminal input parser and key-state table exist only in the POSIX build.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/posix/key_state_table.h"
#include "platform/posix/terminal_input.h"

namespace {

void collect(const TerminalEvent& event, void* context) {
    static_cast<std::vector<TerminalEvent>*>(context)->push_back(event);
}

std::vector<TerminalEvent> parse(const std::string& bytes, bool flush = true) {
    TerminalInputParser parser{};
    std::vector<TerminalEvent> events;
    feed_terminal_bytes(parser, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), collect, &events);
    if (flush) flush_terminal_input(parser, collect, &events);
    return events;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    uint8_t key;
    KeyAction action;
    uint8_t modifiers;
    bool kitty;
};

class TerminalKeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeySequences, GiveOneKeyEvent) {
    const KeyCase& c = GetParam();
    std::vector<TerminalEvent> events = parse(c.bytes);
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].kind, TerminalEventKind::kKey);
    EXPECT_EQ(events[0].key, c.key);
    EXPECT_EQ(events[0].action, c.action);
    EXPECT_EQ(events[0].modifiers, c.modifiers);
    EXPECT_EQ(events[0].kitty, c.kitty);
}

// Byte strings as xterm, tmux, kitty, foot, WezTerm and the Linux console send them.
INSTANTIATE_TEST_SUITE_P(
    RealTerminals, TerminalKeySequences,
    ::testing::Values(
        KeyCase{"plain w", "w", 'W', KeyAction::kPress, 0, false},
        KeyCase{"plain W means Shift", "W", 'W', KeyAction::kPress, kModShift, false},
        KeyCase{"space", " ", 32, KeyAction::kPress, 0, false},
        KeyCase{"tab", "\t", 9, KeyAction::kPress, 0, false},
        KeyCase{"enter", "\r", 13, KeyAction::kPress, 0, false},
        KeyCase{"backspace", "\x7f", 8, KeyAction::kPress, 0, false},
        KeyCase{"ctrl+c raw", "\x03", 'C', KeyAction::kPress, kModCtrl, false},
        KeyCase{"lone esc", "\x1b", 27, KeyAction::kPress, 0, false},
        KeyCase{"xterm up", "\x1b[A", 38, KeyAction::kPress, 0, false},
        KeyCase{"xterm left", "\x1b[D", 37, KeyAction::kPress, 0, false},
        KeyCase{"application cursor right (SS3)", "\x1bOC", 39, KeyAction::kPress, 0, false},
        KeyCase{"xterm shift+down", "\x1b[1;2B", 40, KeyAction::kPress, kModShift, false},
        KeyCase{"alt+w (meta sends esc)", "\x1bw", 'W', KeyAction::kPress, 0, false},
        KeyCase{"kitty w press", "\x1b[119u", 'W', KeyAction::kPress, 0, true},
        KeyCase{"kitty w repeat", "\x1b[119;1:2u", 'W', KeyAction::kRepeat, 0, true},
        KeyCase{"kitty w release", "\x1b[119;1:3u", 'W', KeyAction::kRelease, 0, true},
        KeyCase{"kitty shift+w with alternate key", "\x1b[119:87;2u", 'W', KeyAction::kPress, kModShift, true},
        KeyCase{"kitty left shift alone", "\x1b[57441;2u", 16, KeyAction::kPress, kModShift, true},
        KeyCase{"kitty right shift release", "\x1b[57447;1:3u", 16, KeyAction::kRelease, 0, true},
        KeyCase{"kitty left alt", "\x1b[57443;3u", 18, KeyAction::kPress, kModAlt, true},
        KeyCase{"kitty left super", "\x1b[57444;9u", 91, KeyAction::kPress, kModSuper, true},
        KeyCase{"kitty ctrl+c", "\x1b[99;5u", 'C', KeyAction::kPress, kModCtrl, true},
        KeyCase{"kitty esc", "\x1b[27u", 27, KeyAction::kPress, 0, true},
        KeyCase{"kitty tab release", "\x1b[9;1:3u", 9, KeyAction::kRelease, 0, true},
        KeyCase{"kitty space with text field", "\x1b[32;1;32u", 32, KeyAction::kPress, 0, true},
        KeyCase{"kitty up release", "\x1b[1;1:3A", 38, KeyAction::kRelease, 0, true},
        KeyCase{"kitty right repeat", "\x1b[1;1:2C", 39, KeyAction::kRepeat, 0, true}),
    [](const ::testing::TestParamInfo<KeyCase>& param_info) {
        std::string name;
        for (const char* p = param_info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(TerminalMouse, SgrPressDragAndReleaseOfThePrimaryButton) {
    std::vector<TerminalEvent> events = parse("\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<0;12;6m\x1b[<35;40;20M\x1b[<64;1;1M");
    ASSERT_EQ(events.size(), 5u);
    for (const TerminalEvent& e : events) EXPECT_EQ(e.kind, TerminalEventKind::kMouse);
    EXPECT_TRUE(events[0].button_down);
    EXPECT_EQ(events[0].button, kMouseLeft);
    EXPECT_FALSE(events[0].motion);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].y, 5);
    EXPECT_TRUE(events[1].motion);  // drag with the button down
    EXPECT_EQ(events[1].button, kMouseLeft);
    EXPECT_FALSE(events[2].button_down);  // release
    EXPECT_TRUE(events[3].motion);        // plain motion, no button (mode 1003)
    EXPECT_EQ(events[3].button, kMouseNoButton);
    EXPECT_EQ(events[3].x, 40);
    EXPECT_TRUE(events[4].wheel);
}

TEST(TerminalReports, FocusAndCapabilityReplies) {
    std::vector<TerminalEvent> events = parse("\x1b[I\x1b[O\x1b[?15u\x1b[?62;22c\x1b[?1016;2$y\x1b[?1016;0$y");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, TerminalEventKind::kFocus);
    EXPECT_TRUE(events[0].focus_gained);
    EXPECT_EQ(events[1].kind, TerminalEventKind::kFocus);
    EXPECT_FALSE(events[1].focus_gained);
    EXPECT_EQ(events[2].kind, TerminalEventKind::kKittyFlagsReply);
    EXPECT_EQ(events[3].kind, TerminalEventKind::kDeviceAttributes);
    EXPECT_EQ(events[4].kind, TerminalEventKind::kPixelMouseSupported);  // mode 0: not known, nothing
}

// Window and screen sizes in pixels; other window reports and malformed ones give nothing.
TEST(TerminalReports, WindowAndScreenSizeReplies) {
    std::vector<TerminalEvent> events =
        parse("\x1b[4;312;480t\x1b[5;768;1024t\x1b[8;24;80t\x1b[4;312t\x1b[?4;1;2t\x1b[4;1;2;3t\x1b[4;99999999;7t");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, TerminalEventKind::kWindowPixels);
    EXPECT_EQ(events[0].x, 480);
    EXPECT_EQ(events[0].y, 312);
    EXPECT_EQ(events[1].kind, TerminalEventKind::kScreenPixels);
    EXPECT_EQ(events[1].x, 1024);
    EXPECT_EQ(events[1].y, 768);
    EXPECT_EQ(events[2].kind, TerminalEventKind::kWindowPixels);
    EXPECT_EQ(events[2].y, 1000000) << "endless digits saturate";
}

TEST(TerminalParser, SequenceSplitAcrossReadsIsJoined) {
    TerminalInputParser parser{};
    std::vector<TerminalEvent> events;
    const std::string whole = "\x1b[119;1:3u";
    for (char byte : whole) {
        feed_terminal_bytes(parser, reinterpret_cast<const uint8_t*>(&byte), 1, collect, &events);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].action, KeyAction::kRelease);
}

TEST(TerminalParser, EscWaitsForTheInputToGoQuiet) {
    TerminalInputParser parser{};
    std::vector<TerminalEvent> events;
    uint8_t esc = 0x1b;
    feed_terminal_bytes(parser, &esc, 1, collect, &events);
    EXPECT_TRUE(events.empty());
    flush_terminal_input(parser, collect, &events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 27);
    flush_terminal_input(parser, collect, &events);
    EXPECT_EQ(events.size(), 1u);  // only once
}

TEST(TerminalParser, RecoversFromTruncatedUnknownAndOverlongSequences) {
    std::string overlong = "\x1b[" + std::string(500, '1') + "u";
    std::vector<TerminalEvent> events = parse(
        std::string("\x1b[12") + "\x1b[A" +  // cut off by a new sequence
        "\x1b[5;3~" +                       // page up: known shape, not used
        "\x1b[200~" + "\x1b]0;title\x07" +  // bracketed paste start, OSC: skipped or harmless
        overlong + "w" + "\x1b[99999999999999999999u" + "\x1b[\x01s" + "\xc3\xa9" + "d");
    std::vector<uint8_t> keys;
    for (const TerminalEvent& e : events)
        if (e.kind == TerminalEventKind::kKey) keys.push_back(e.key);
    // Up, then letters from the OSC title (typed-looking text is harmless), W, S and D survive.
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), 38);
    EXPECT_EQ(keys[keys.size() - 3], 'W');
    EXPECT_EQ(keys[keys.size() - 2], 'S');  // the control byte ended "CSI", s was typed
    EXPECT_EQ(keys.back(), 'D');
}

TEST(TerminalParser, HugePasteGivesOneEventPerCharacter) {
    std::string paste(1 << 20, 'a');
    EXPECT_EQ(parse(paste).size(), paste.size());
}

TEST(KeyStateTable, PlainKeyHeldWhileItsRepeatsArrive) {
    KeyStateTable table{};
    note_key_press(table, 'W', 1000, false);
    EXPECT_TRUE(key_held(table, 'W', 1000 + kFirstRepeatWaitMs));        // waiting for the first repeat
    note_key_press(table, 'W', 1500, false);                              // the first repeat
    EXPECT_TRUE(key_held(table, 'W', 1500 + kRepeatGapMs));
    EXPECT_FALSE(key_held(table, 'W', 1500 + kRepeatGapMs + 1));          // repeats stopped: let go
    EXPECT_FALSE(key_held(table, 'W', 1500));                             // and it stays up
}

TEST(KeyStateTable, PlainKeyWithoutRepeatLetGoAfterTheInitialDelay) {
    KeyStateTable table{};
    note_key_press(table, 'D', 0, false);
    EXPECT_TRUE(key_held(table, 'D', kFirstRepeatWaitMs));
    EXPECT_FALSE(key_held(table, 'D', kFirstRepeatWaitMs + 1));
}

TEST(KeyStateTable, ExactKeyHeldUntilItsRelease) {
    KeyStateTable table{};
    note_key_press(table, 'W', 0, true);
    EXPECT_TRUE(key_held(table, 'W', 1000000));
    note_key_release(table, 'W');
    EXPECT_FALSE(key_held(table, 'W', 1000000));
}

TEST(KeyStateTable, FocusLossReleasesEverything) {
    KeyStateTable table{};
    note_key_press(table, 'W', 0, true);
    note_key_press(table, 'A', 0, false);
    release_all_keys(table);
    EXPECT_FALSE(key_held(table, 'W', 0));
    EXPECT_FALSE(key_held(table, 'A', 0));
}

}  // namespace
#endif
