// The X11 key poll exists only in the POSIX build; these are its parts that need no X
// server: the key map bits, the key codes per key and the window id from WINDOWID.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/x11_key_poll.h"

namespace {

TEST(X11KeyMap, ReadsTheBitOfEachKeyCode) {
    X11KeyCodes codes{};
    add_x11_key_code(codes, 'W', 25);   // one key code
    add_x11_key_code(codes, 16, 50);    // Shift: left and right
    add_x11_key_code(codes, 16, 62);
    add_x11_key_code(codes, 16, 50);    // the same code again takes no second slot
    add_x11_key_code(codes, 16, 99);    // a third code is dropped
    EXPECT_EQ(codes.codes[16][0], 50);
    EXPECT_EQ(codes.codes[16][1], 62);

    uint8_t key_map[32] = {};
    EXPECT_FALSE(x11_key_in_map(codes, key_map, 'W'));
    EXPECT_FALSE(x11_key_in_map(codes, key_map, 16));
    key_map[25 / 8] = static_cast<uint8_t>(1u << (25 % 8));
    key_map[62 / 8] |= static_cast<uint8_t>(1u << (62 % 8));
    EXPECT_TRUE(x11_key_in_map(codes, key_map, 'W'));
    EXPECT_TRUE(x11_key_in_map(codes, key_map, 16)) << "the second Shift key counts";
    key_map[99 / 8] = 0xff;
    key_map[0] = 0xff;  // key code 0 is no key: a key without codes never reads down
    EXPECT_FALSE(x11_key_in_map(codes, key_map, 'A'));
    EXPECT_FALSE(x11_knows_key(codes, 'A'));
    EXPECT_TRUE(x11_knows_key(codes, 'W'));
    key_map[255 / 8] = 0x80;
    add_x11_key_code(codes, 'Z', 255);  // the highest key code reads its own bit
    EXPECT_TRUE(x11_key_in_map(codes, key_map, 'Z'));
}

TEST(X11KeyMap, EveryKeyTheGameReadsHasAKeySymbol) {
    // Movement, menus, shop, Tab, M, R, Shift, Alt, the Windows keys, Enter and the arrows.
    const uint8_t read_by_game[] = {'W', 'A', 'S', 'D', 32, 27, 9, 'M', 'R', 16, 18, 91, 92, 13, 37, 38, 39, 40};
    for (uint8_t key : read_by_game) {
        bool found = false;
        for (uint32_t i = 0; i < kX11KeySymCount; ++i) found = found || kX11KeySyms[i].key == key;
        EXPECT_TRUE(found) << "key " << int(key);
    }
    // Letters map to the lower-case key symbol, which is the one a key code carries first.
    for (uint32_t i = 0; i < kX11KeySymCount; ++i) {
        uint8_t key = kX11KeySyms[i].key;
        if (key >= 'A' && key <= 'Z') {
            EXPECT_EQ(kX11KeySyms[i].keysym, uint32_t(key - 'A' + 'a'));
        }
    }
}

TEST(X11Covering, AWindowAtTheCornerShortByLessThanACellCoversTheScreen) {
    const WindowRect screen{0, 0, 1024, 768};
    struct Case {
        const char* name;
        WindowRect window;
        bool covers;
    };
    const Case cases[] = {
        {"exactly the screen", {0, 0, 1024, 768}, true},
        {"whole cells, short of the far edges", {0, 0, 1017, 756}, true},
        {"a cell short across", {0, 0, 1015, 768}, false},
        {"a cell short down", {0, 0, 1024, 751}, false},
        {"maximised below a title bar", {0, 21, 1024, 768}, false},
        {"moved right", {1, 0, 1025, 768}, false},
        {"larger than the screen", {0, 0, 1030, 768}, false},
        {"an ordinary window", {41, 50, 845, 534}, false},
    };
    for (const Case& c : cases) {
        WindowRect judged = x11_covering_rect(c.window, screen, 9, 17);
        bool covers = judged.left == screen.left && judged.top == screen.top && judged.right == screen.right &&
                      judged.bottom == screen.bottom;
        EXPECT_EQ(covers, c.covers) << c.name;
        if (!c.covers) {
            EXPECT_EQ(judged.right, c.window.right) << c.name << ": the window is kept as it is";
        }
    }
}

struct WindowIdCase {
    const char* text;
    bool valid;
    uint32_t window;
};

class WindowIds : public ::testing::TestWithParam<WindowIdCase> {};

TEST_P(WindowIds, ParseAsTerminalsWriteThem) {
    const WindowIdCase& c = GetParam();
    uint32_t window = 77;
    EXPECT_EQ(parse_window_id(c.text, &window), c.valid) << (c.text ? c.text : "(null)");
    EXPECT_EQ(window, c.valid ? c.window : 77u) << "a rejected id leaves the output alone";
}

INSTANTIATE_TEST_SUITE_P(
    WindowIdText, WindowIds,
    ::testing::Values(WindowIdCase{"20971534", true, 20971534}, WindowIdCase{"0x1400006", true, 0x1400006},
                      WindowIdCase{"0XaBc", true, 0xabc}, WindowIdCase{"4294967295", true, 0xFFFFFFFFu},
                      WindowIdCase{"4294967296", false, 0}, WindowIdCase{"99999999999999999999999", false, 0},
                      WindowIdCase{"0", false, 0}, WindowIdCase{"", false, 0}, WindowIdCase{"0x", false, 0},
                      WindowIdCase{"12ab", false, 0}, WindowIdCase{" 12", false, 0}, WindowIdCase{"-5", false, 0},
                      WindowIdCase{nullptr, false, 0}),
    [](const ::testing::TestParamInfo<WindowIdCase>& param_info) { return "case" + std::to_string(param_info.index); });

}  // namespace
#endif
