// The terminal input parser and key-state table exist only in the POSIX build.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/key_state_table.h"
#include "platform/posix/terminal_input.h"

namespace {

// Receives each event the parser gives out. The context must be the address of a
// std::vector<TerminalEvent>, since the cast from void* checks nothing; events are kept in the
// order they were parsed.
void collect(const TerminalEvent& event, void* context) {
    static_cast<std::vector<TerminalEvent>*>(context)->push_back(event);
}

// Runs all the bytes through a fresh parser in one feed call, so no state passes from one case to
// the next. The flush stands for input that has gone quiet: without it a lone ESC would stay
// pending and give no event.
std::vector<TerminalEvent> parse(const std::string& bytes, bool flush = true) {
    TerminalInputParser parser{};
    std::vector<TerminalEvent> events;
    feed_terminal_bytes(parser, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), collect, &events);
    if (flush) flush_terminal_input(parser, collect, &events);
    return events;
}

// One byte string and the single event it must give. A letter's key is its capital, so "w" and "W"
// both expect 'W' and differ only in modifiers. The name becomes part of the test's name, so two
// names must still differ once their punctuation is replaced.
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
    // An ASSERT, because with no event the reads of events[0] below would go past the end of an
    // empty vector.
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].kind, TerminalEventKind::kKey);
    EXPECT_EQ(events[0].key, c.key);
    // In the kitty cases the number after the colon picks the action: 1:2 is a repeat, 1:3 a
    // release, and a sequence without it is a press.
    EXPECT_EQ(events[0].action, c.action);
    // A sequence carries its modifiers as one plus a sum of bits, so 2 means Shift, 3 Alt, 5 Ctrl
    // and 9 Super. Alt sent as an ESC prefix is not reported: "\x1bw" must give 'W' with modifiers
    // 0.
    EXPECT_EQ(events[0].modifiers, c.modifiers);
    // The "u" ending is not the only mark of a kitty key: "\x1b[1;1:3A" counts through its event
    // type, while "\x1b[1;2B", which has none, does not.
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
        // GoogleTest takes only letters, digits and underscores here, so "kitty ctrl+c" becomes
        // kitty_ctrl_c. The cast is needed because isalnum is undefined for negative char values.
        for (const char* p = param_info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(TerminalMouse, SgrPressDragAndReleaseOfThePrimaryButton) {
    // The first number is a sum: the button in the low two bits, 32 for motion, 64 for the wheel.
    // So 32 is a drag with button 0, and 35 (32 + 3) is motion with no button. Press and release
    // both carry 0 and differ only in the final "M" or "m".
    std::vector<TerminalEvent> events = parse("\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<0;12;6m\x1b[<35;40;20M\x1b[<64;1;1M");
    ASSERT_EQ(events.size(), 5u);
    for (const TerminalEvent& e : events) EXPECT_EQ(e.kind, TerminalEventKind::kMouse);
    EXPECT_TRUE(events[0].button_down);
    EXPECT_EQ(events[0].button, kMouseLeft);
    EXPECT_FALSE(events[0].motion);
    // Coordinates stay as the terminal counts them, from 1: "10;5" gives x 10 and y 5 with nothing
    // subtracted.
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

TEST(TerminalMouse, ReportsNamingNoButtonAreMotion) {
    // urxvt's buttonless motion before its first press: no motion bit, junk modifier bits.
    std::vector<TerminalEvent> events = parse("\x1b[<31;25;16M\x1b[<3;26;16M\x1b[<67;1;1M");
    ASSERT_EQ(events.size(), 3u);
    // 31 is 28 + 3: the low two bits name no button and the motion bit 32 is clear, so motion has
    // to follow from the 3 alone.
    EXPECT_TRUE(events[0].motion);
    EXPECT_EQ(events[0].button, kMouseNoButton);
    EXPECT_EQ(events[0].x, 25);
    EXPECT_TRUE(events[1].motion);
    // 67 is 64 + 3, so its low bits name no button either; the wheel bit must win over that rule.
    EXPECT_TRUE(events[2].wheel);  // a wheel report stays a wheel report
    EXPECT_FALSE(events[2].motion);
}

TEST(TerminalReports, FocusAndCapabilityReplies) {
    // Two of these have near twins among the keys: "\x1b[O" is focus lost while "\x1bO" begins an
    // arrow key, and only the "?" keeps "\x1b[?15u" from reading as a key like "\x1b[27u".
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
    // Of the seven reports the first, second and last count. The others start with a different
    // report number, lack a number, carry a "?" or have one number too many.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, TerminalEventKind::kWindowPixels);
    // The report puts height before width, so 4;312;480 must come out as x 480 and y 312.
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
    // One feed call per byte, so the parser has to keep the unfinished sequence between calls. No
    // flush is needed, because the final "u" completes it.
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
    // ESC is a key and also the first byte of every sequence, so feeding it alone cannot settle
    // which one it is; the flush decides for the key.
    EXPECT_TRUE(events.empty());
    flush_terminal_input(parser, collect, &events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 27);
    flush_terminal_input(parser, collect, &events);
    EXPECT_EQ(events.size(), 1u);  // only once
}

TEST(TerminalParser, RecoversFromTruncatedUnknownAndOverlongSequences) {
    std::string overlong = "\x1b[" + std::string(500, '1') + "u";
    // "d" is a literal of its own because a hex escape takes in every hex digit after it: "\xa9d"
    // would be read as one escape, not as a byte and a letter.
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
    // The ESC of "\x1b[A" must drop the unfinished "\x1b[12" and start afresh, or Up would be
    // lost.
    EXPECT_EQ(keys.front(), 38);
    // Counting from the end also proves what gives no key: the twenty-digit code between W and S,
    // and the two bytes of a non-ASCII letter between S and D. W itself shows that the 500 digits
    // were skipped up to their "u".
    EXPECT_EQ(keys[keys.size() - 3], 'W');
    EXPECT_EQ(keys[keys.size() - 2], 'S');  // the control byte ended "CSI", s was typed
    EXPECT_EQ(keys.back(), 'D');
}

TEST(TerminalParser, HugePasteGivesOneEventPerCharacter) {
    std::string paste(1 << 20, 'a');
    EXPECT_EQ(parse(paste).size(), paste.size());
}

// A key's history as words: "pT" a plain key byte at T ms, "eT" an exact press (kitty),
// "r" its release, "f" focus lost; "PT+" / "PT-" the poll of a sub-step at T ms reads the
// key down / up, "HT+" / "HT-" the same for a second reader that uses up no poll.
struct KeyTimeline {
    const char* name;
    const char* script;
};

class KeyStateTimelines : public ::testing::TestWithParam<KeyTimeline> {};

TEST_P(KeyStateTimelines, ReadAsScripted) {
    KeyStateTable table{};
    const char* word = GetParam().script;
    while (*word != '\0') {
        char op = *word++;
        char* rest = nullptr;
        // For "r" and "f" no digits follow, so strtoll converts nothing, returns 0 and sets rest
        // back to word; the script then goes on at the next space.
        int64_t t = std::strtoll(word, &rest, 10);
        word = rest;
        switch (op) {
            case 'p': note_key_press(table, 'W', t, false); break;
            case 'e': note_key_press(table, 'W', t, true); break;
            case 'r': note_key_release(table, 'W'); break;
            case 'f': release_all_keys(table); break;
            case 'P':
            case 'H': {
                // strtoll stopped at the sign, which is taken here so that the next word starts
                // cleanly.
                bool expected = *word++ == '+';
                bool down = op == 'P' ? poll_key(table, 'W', t) : key_held(table, 'W', t);
                EXPECT_EQ(down, expected) << GetParam().name << ": " << op << t;
                break;
            }
            // FAIL also returns from the test, so a mistyped script does not run on.
            default: FAIL() << "bad script word " << op;
        }
        while (*word == ' ') ++word;
    }
}

// The scripts pin the time limits from both sides. An unpolled tap is down at 250 ms and up at
// 251. Once a byte comes 100 ms after the last, the key counts as held for 150 ms more: the last
// repeat at 650 reads down at 800 and up at 801. A byte 150 ms after the first is a new tap with
// three polls of its own.
INSTANTIATE_TEST_SUITE_P(
    PlainAndExactKeys, KeyStateTimelines,
    ::testing::Values(
        KeyTimeline{"a tap reads down for three sub-steps, then up",
                    "p1000 P1000+ P1033+ P1066+ P1100- P1133- H1134-"},
        KeyTimeline{"a tap ends on time when nobody polls it", "p0 H250+ H251- P252-"},
        KeyTimeline{"the second reader sees the latest poll's answer and uses up nothing",
                    "p0 H1+ H2+ H3+ P10+ H11+ P20+ P30+ H31+ P40- H41-"},
        KeyTimeline{"a second tap 150 ms later is a tap of its own",
                    "p0 P0+ P33+ P66+ P100- p150 P150+ P183+ P216+ P250-"},
        KeyTimeline{"taps closer than a repeat interval keep the key held like auto-repeat",
                    "p0 P0+ p100 P110+ P140+ P170+ P200+ P250+ P251-"},
        KeyTimeline{"held: a tap, the initial delay, then held while the repeats arrive",
                    "p0 P0+ P33+ P66+ P100- P300- p500 P500+ p530 P533+ p560 P566+ p590 P600+ p620 P633+ "
                    "p650 P666+ P700+ P750+ P800+ P801- p1500 P1500+ P1533+ P1566+ P1600-"},
        KeyTimeline{"an exact key is held until its release, whatever the polls",
                    "e0 P0+ P100000+ P200000+ H300000+ r P300001- H300002-"},
        KeyTimeline{"a plain byte right after a release starts over", "e0 r p10 P10+ P20+ P30+ P40-"},
        KeyTimeline{"focus lost lets every key go", "p0 f P1- e2 f P3- H4-"}),
    [](const ::testing::TestParamInfo<KeyTimeline>& param_info) { return "case" + std::to_string(param_info.index); });

}  // namespace
#endif
