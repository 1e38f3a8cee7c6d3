// The terminal's mouse reports, cell sizes and arrow turning exist only in the POSIX build.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_update.h"
#include "platform/posix/terminal_mouse.h"
#include "platform/posix/x11_key_poll.h"
#include "scripted_platform.h"
#include "test_game.h"

namespace {

// Feeds terminal bytes through the real parser and mouse rules; the records and the held
// button go where the terminal backend puts them.
struct MouseFeed {
    TerminalInputParser parser{};
    TerminalMouse mouse{};
    bool track_motion = false;
    CellPixels scale{1, 1};
    std::vector<InputRecord> records;

    static void take(const TerminalEvent& event, void* context) {
        auto* feed = static_cast<MouseFeed*>(context);
        InputRecord record;
        if (event.kind == TerminalEventKind::kMouse &&
            read_mouse_report(feed->mouse, event, feed->track_motion, feed->scale, &record)) {
            feed->records.push_back(record);
        }
    }
    void send(const std::string& bytes) {
        feed_terminal_bytes(parser, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), take, this);
    }
};

int pressed_records(const std::vector<InputRecord>& records) {
    int presses = 0;
    bool down = false;
    for (const InputRecord& r : records) {
        bool now = (r.button_state & kMouseLeftButton) != 0;
        if (now && !down && r.event_flags == 0) ++presses;
        down = now;
    }
    return presses;
}

struct ReportCase {
    const char* name;
    std::string bytes;
    bool held_after;
    int presses;  // press records that a game would count as clicks
};

class MouseReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(MouseReports, OnlyPressAndReleaseReportsMoveTheButton) {
    const ReportCase& c = GetParam();
    MouseFeed feed;
    feed.send(c.bytes);
    EXPECT_EQ(feed.mouse.left_held, c.held_after) << c.name;
    EXPECT_EQ(pressed_records(feed.records), c.presses) << c.name;
    bool held = false;  // as the press and release records have left it
    for (const InputRecord& r : feed.records) {
        EXPECT_EQ(r.kind, kInputMouse) << c.name;
        bool down = (r.button_state & kMouseLeftButton) != 0;
        if (r.event_flags == 0) {
            held = down;
        } else {
            EXPECT_EQ(down, held) << c.name << ": a motion or wheel record moved the button";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, MouseReports,
    ::testing::Values(
        ReportCase{"click", "\x1b[<0;40;12M\x1b[<0;40;12m", false, 1},
        ReportCase{"press held", "\x1b[<0;40;12M", true, 1},
        // urxvt: motion without a button comes as motion "with the left button"
        ReportCase{"urxvt motion then click", "\x1b[<32;41;12M\x1b[<32;42;12M\x1b[<0;42;12M\x1b[<0;42;12m", false, 1},
        ReportCase{"urxvt motion alone", "\x1b[<32;41;12M\x1b[<32;50;13M", false, 0},
        // urxvt before the first press: button bits 3 (no button), junk modifiers, no motion bit
        ReportCase{"urxvt first motion then click", "\x1b[<31;41;12M\x1b[<31;42;12M\x1b[<0;42;12M\x1b[<0;42;12m", false,
                   1},
        ReportCase{"buttonless report during a hold", "\x1b[<0;40;12M\x1b[<31;41;12M\x1b[<3;42;12M", true, 1},
        // xterm: motion without a button is 35; a drag with the left button is 32
        ReportCase{"drag keeps the press", "\x1b[<0;40;12M\x1b[<32;41;12M\x1b[<32;45;12M", true, 1},
        ReportCase{"buttonless motion keeps the press", "\x1b[<0;40;12M\x1b[<35;41;12M", true, 1},
        ReportCase{"drag then release", "\x1b[<0;40;12M\x1b[<32;44;12M\x1b[<0;44;12m\x1b[<35;45;12M", false, 1},
        ReportCase{"right button is nothing", "\x1b[<2;40;12M\x1b[<2;40;12m", false, 0},
        ReportCase{"wheel is no press", "\x1b[<64;40;12M\x1b[<65;40;12M", false, 0},
        ReportCase{"two clicks", "\x1b[<0;1;1M\x1b[<0;1;1m\x1b[<0;1;1M\x1b[<0;1;1m", false, 2}),
    [](const ::testing::TestParamInfo<ReportCase>& param_info) { return "case" + std::to_string(param_info.index); });

TEST(MouseMotion, CountsScaledMovementOnlyWhileTrackedAndFromTheSecondReport) {
    MouseFeed feed;
    feed.send("\x1b[<35;10;10M\x1b[<35;20;10M");
    EXPECT_EQ(feed.mouse.motion_dx, 0) << "not tracked: no movement counted";
    feed.track_motion = true;
    feed.scale = {9, 18};
    restart_mouse_motion(feed.mouse);
    feed.send("\x1b[<35;20;10M");  // the first report only sets the start point
    EXPECT_EQ(feed.mouse.motion_dx, 0);
    feed.send("\x1b[<35;25;8M\x1b[<32;27;8M\x1b[<0;27;9M");
    EXPECT_EQ(feed.mouse.motion_dx, 7 * 9);
    EXPECT_EQ(feed.mouse.motion_dy, -1 * 18);
    feed.send("\x1b[<31;30;9M");  // urxvt's buttonless motion before its first press
    EXPECT_EQ(feed.mouse.motion_dx, 10 * 9);
    forget_mouse_button(feed.mouse);
    EXPECT_FALSE(feed.mouse.left_held);
}

// --- the held button in play --------------------------------------------------------

class HeldButtonInPlay : public ::testing::Test, protected TestGame {
protected:
    MouseFeed feed;
    int swings = 0;
    float cooldown_before = 0.0f;

    void SetUp() override {
        scripted::reset_world_and_platform(game);
        game.flow.menu_screen = kMenuNone;
        game.flow.has_save = true;
        game.run.spawn_timer = 1000.0f;
        for (Creature& c : game.run.creatures) c.active = 0;
    }
    void TearDown() override { input_system = &no_input_system(); }
    // One frame: the reports that came since the last one, then the update, with the key
    // poll's button read as the terminal backend reads it.
    void frame(const std::string& reports = "") {
        feed.records.clear();
        feed.send(reports);
        for (const InputRecord& r : feed.records) scripted::platform.records.push_back(r);
        scripted::platform.keys[1] = feed.mouse.left_held;
        game_update(game, 0.033f);
        if (game.run.attack_cooldown > cooldown_before) ++swings;
        cooldown_before = game.run.attack_cooldown;
    }
};

TEST_F(HeldButtonInPlay, SwingsRepeatWhileTheButtonIsHeldAndStopAtTheRelease) {
    frame();  // the button was up: a press is awaited
    frame("\x1b[<0;40;12M");
    EXPECT_EQ(swings, 1) << "the press swings at once";
    EXPECT_NE(scripted::platform.captured, nullptr) << "a click engages the capture";
    for (int i = 0; i < 90; ++i) frame(i % 3 == 0 ? "\x1b[<32;41;12M" : "");  // 3 s, a drag now and then
    EXPECT_GE(swings, 8) << "a sword that needs 0.34 s between swings swings about nine times in 3 s";
    frame("\x1b[<0;41;12m");
    int after_release = swings;
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(swings, after_release) << "the release ends the swinging";
}

TEST_F(HeldButtonInPlay, APressAndReleaseWithinOneFrameIsOneSwing) {
    frame();
    frame("\x1b[<0;40;12M\x1b[<0;40;12m");
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(swings, 1);
}

TEST_F(HeldButtonInPlay, UrxvtMotionBeforeAPressDoesNotSwallowIt) {
    frame();
    frame("\x1b[<0;40;12M\x1b[<0;40;12m");
    for (int i = 0; i < 15; ++i) frame("\x1b[<32;" + std::to_string(41 + i) + ";12M");
    frame("\x1b[<0;56;12M\x1b[<0;56;12m");
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_EQ(swings, 2);
}

// --- cell size ------------------------------------------------------------------------

TEST(CellPixels, TtyElseTextAreaAnswerElseEightBySixteen) {
    struct Case {
        const char* name;
        TtySize tty;
        CellPixels answered;
        CellPixels expected;
    };
    const Case cases[] = {
        {"tty gives pixels (xterm)", {80, 24, 720, 408}, {0, 0}, {9, 17}},
        {"tty wins over an answer", {80, 24, 720, 408}, {7, 14}, {9, 17}},
        {"VTE: no tty pixels, answered", {80, 24, 0, 0}, {12, 25}, {12, 25}},
        {"nothing said", {80, 24, 0, 0}, {0, 0}, {8, 16}},
        {"no tty at all", {0, 0, 0, 0}, {10, 20}, {10, 20}},
        {"tty pixels smaller than its cells", {80, 24, 40, 10}, {0, 0}, {8, 16}},
    };
    for (const Case& c : cases) {
        CellPixels got = choose_cell_pixels(c.tty, c.answered);
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
    }
    CellPixels vte = cell_pixels_from_text_area({100, 30, 0, 0}, 1200, 750);
    EXPECT_EQ(vte.width, 12);
    EXPECT_EQ(vte.height, 25);
    CellPixels none = cell_pixels_from_text_area({0, 0, 0, 0}, 1200, 750);
    EXPECT_EQ(none.width, 0) << "no cells to divide by";
    EXPECT_EQ(none.height, 0);
}

TEST(CellPixels, TheSameHandMovementTurnsTheSameInEveryTerminal) {
    // 600 px to the right: xterm reports pixels; a VTE terminal reports cells of 12 px
    // and answers the text area query; both must count 600 px.
    MouseFeed xterm;
    xterm.track_motion = true;
    xterm.send("\x1b[<35;100;50M\x1b[<35;700;50M");
    MouseFeed vte;
    vte.track_motion = true;
    vte.scale = choose_cell_pixels({100, 30, 0, 0}, cell_pixels_from_text_area({100, 30, 0, 0}, 1200, 750));
    vte.send("\x1b[<35;10;5M\x1b[<35;60;5M");
    EXPECT_EQ(xterm.mouse.motion_dx, 600);
    EXPECT_EQ(vte.mouse.motion_dx, 600);
}

// --- arrow keys ---------------------------------------------------------------------

TEST(ArrowTurn, TwoAndAHalfRadiansASecondWhateverTheFrameRate) {
    const float kRadiansPerPixel = 0.0025f;
    for (int64_t frame_ms : {16, 33, 40}) {
        ArrowTurn turn{};
        arrow_turn_pixels(turn, {0, 0}, 1000);
        int32_t dx = 0;
        int32_t dy = 0;
        for (int64_t now = 1000 + frame_ms; now <= 2000; now += frame_ms) {
            ArrowPixels step = arrow_turn_pixels(turn, {1, -1}, now);
            dx += step.dx;
            dy += step.dy;
        }
        float seconds = static_cast<float>((1000 / frame_ms) * frame_ms) / 1000.0f;
        EXPECT_NEAR(static_cast<float>(dx) * kRadiansPerPixel / seconds, 2.5f, 0.01f) << frame_ms << " ms frames";
        EXPECT_EQ(dy, -dx) << "tilting goes at the same rate";
    }
}

TEST(ArrowTurn, ATapTurnsALittleAndAStaleClockCountsOneSubStepAtMost) {
    ArrowTurn turn{};
    ArrowPixels first = arrow_turn_pixels(turn, {1, 0}, 5000);
    EXPECT_EQ(first.dx, 40) << "the first reading counts one sub-step";
    ArrowPixels same_frame = arrow_turn_pixels(turn, {1, 0}, 5000);
    EXPECT_EQ(same_frame.dx, 0) << "further sub-steps of the same frame add nothing";
    arrow_turn_pixels(turn, {0, 0}, 5033);
    ArrowPixels tap = arrow_turn_pixels(turn, {-1, 0}, 5066);
    EXPECT_EQ(tap.dx, -33) << "a tap read in one frame turns by that frame's time";
    ArrowPixels after_menu = arrow_turn_pixels(turn, {1, 1}, 9000);
    EXPECT_EQ(after_menu.dx, 40);
    EXPECT_EQ(after_menu.dy, 40);
    ArrowPixels backwards = arrow_turn_pixels(turn, {1, 0}, 8000);
    EXPECT_EQ(backwards.dx, 0) << "a clock that went back turns nothing";
}

// --- X11 focus inside the terminal's window --------------------------------------------

struct WindowTree {
    // child -> parent; 0 ends the chain (the root's parent)
    std::vector<std::pair<uint32_t, uint32_t>> parents;
    int lookups = 0;
};

bool tree_parent(uint32_t window, uint32_t* parent, void* context) {
    auto* tree = static_cast<WindowTree*>(context);
    ++tree->lookups;
    for (const auto& link : tree->parents) {
        if (link.first == window) {
            *parent = link.second;
            return link.second != 0;
        }
    }
    return false;
}

TEST(X11Focus, TheTerminalWindowAndWindowsInsideItCountOthersDoNot) {
    // root 1 > frame 10 > terminal 20 > vte child 30 > 1x1 focus child 40; a sibling 21.
    WindowTree tree{{{10, 1}, {20, 10}, {21, 10}, {30, 20}, {40, 30}, {50, 1}, {1, 0}}};
    struct Case {
        uint32_t focus;
        bool inside;
    };
    const Case cases[] = {{20, true}, {30, true}, {40, true}, {21, false}, {10, false}, {50, false}, {1, false},
                          {99, false}};
    for (const Case& c : cases) EXPECT_EQ(window_within(c.focus, 20, tree_parent, &tree), c.inside) << c.focus;
    // A loop in a broken tree ends.
    WindowTree loop{{{5, 6}, {6, 5}}};
    EXPECT_FALSE(window_within(5, 20, tree_parent, &loop));
    EXPECT_LE(loop.lookups, 17);
}

}  // namespace
#endif
