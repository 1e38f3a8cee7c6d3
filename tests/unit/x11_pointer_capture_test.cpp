// The captured pointer against a scripted X server: the capture's own rules, and its
// release on every path the game gives it back by.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "game/game_update.h"
#include "platform/posix/x11_pointer_capture.h"
#include "scripted_platform.h"
#include "test_game.h"

namespace {

// An X server with one terminal window and a pointer; while grabbed, the pointer cannot
// leave the window and shows no cursor.
struct ScriptedServer {
    // An 800 by 600 window whose right and bottom edges are exclusive: the last pixel inside is
    // 899, 649. Its centre is 500, 350.
    WindowRect area{100, 50, 900, 650};
    bool window_gone = false;
    bool grab_refused = false;
    bool grabbed = false;
    bool inside_call = false;  // the main thread is inside a call (for the signal release)
    // The pointer starts inside the window but away from its centre, so a test can tell a pointer
    // put back from one left centred. The checks name 300 and 200 directly and have to change
    // along with these values.
    int32_t x = 300;
    int32_t y = 200;
    bool left_down = false;
    int warps = 0;
    std::deque<int> button_events;

    // The user moves the mouse by (dx, dy): confined to the window while grabbed.
    void move(int32_t dx, int32_t dy) {
        x += dx;
        y += dy;
        if (!grabbed) return;
        // The clamp keeps the pointer on the last pixel inside, so 500 moved by 1000 ends at 899.
        // Without a grab the pointer may leave the window.
        x = x < area.left ? area.left : (x >= area.right ? area.right - 1 : x);
        y = y < area.top ? area.top : (y >= area.bottom ? area.bottom - 1 : y);
    }
};
// Global because the scripted calls take no context argument. Every test, and every case in a
// loop, has to reset it before use.
ScriptedServer server;

bool scripted_area(WindowRect* area) {
    if (server.window_gone) return false;
    *area = server.area;
    return true;
}
bool scripted_pointer(int32_t* x, int32_t* y, bool* left_down) {
    *x = server.x;
    *y = server.y;
    *left_down = server.left_down;
    return true;
}
bool scripted_grab() {
    // A refusal leaves grabbed untouched, so a failed engage can be checked for having left
    // nothing behind.
    if (server.grab_refused || server.window_gone) return false;
    server.grabbed = true;
    return true;
}
// Ends the confinement only. Putting the pointer back takes a separate warp, which is why the
// checks look at both the grab and the position.
void scripted_ungrab() { server.grabbed = false; }
void scripted_warp(int32_t x, int32_t y) {
    // Sets the position without the clamp in move, and counts the call so that a needless warp
    // shows up in a test.
    server.x = x;
    server.y = y;
    ++server.warps;
}
int scripted_button_event() {
    // Hands out one event per call, oldest first, and kX11NoButtonEvent once the queue is empty.
    if (server.button_events.empty()) return kX11NoButtonEvent;
    int event = server.button_events.front();
    server.button_events.pop_front();
    return event;
}
bool scripted_idle() { return !server.inside_call; }

// The entries are matched to the fields by position. scripted_grab and scripted_idle have the same
// signature, so swapping them would still compile.
constexpr X11PointerCalls kScriptedServer = {scripted_area, scripted_pointer, scripted_grab, scripted_ungrab,
                                             scripted_warp, scripted_button_event, scripted_idle};

class X11PointerCapture : public ::testing::Test {
protected:
    X11Capture capture{};
    void SetUp() override { server = {}; }
    bool engage() { return engage_x11_capture(capture, kScriptedServer); }
    bool track(int32_t* dx, int32_t* dy) { return track_x11_capture(capture, kScriptedServer, dx, dy); }
    // Giving back means three things together: the capture is disengaged, the server's grab has
    // ended and the pointer stands where it was before engaging.
    void expect_given_back(const char* how) {
        EXPECT_FALSE(capture.engaged) << how;
        EXPECT_FALSE(server.grabbed) << how << ": the pointer is still grabbed (confined and hidden)";
        EXPECT_EQ(server.x, 300) << how << ": the pointer is not back where it was";
        EXPECT_EQ(server.y, 200) << how;
    }
};

TEST_F(X11PointerCapture, EngagedThePointerIsGrabbedCentredAndTurnsWithoutEnd) {
    ASSERT_TRUE(engage());
    EXPECT_TRUE(server.grabbed);
    EXPECT_EQ(server.x, 500);
    EXPECT_EQ(server.y, 350);
    EXPECT_FALSE(engage()) << "engaged already";
    int64_t total = 0;
    // Each move goes from 500 to 800, inside the window. Without the recentring the second one
    // would be stopped at 899 and read only 99.
    for (int i = 0; i < 100; ++i) {  // 30000 px: far more than the window is wide
        server.move(300, 0);
        int32_t dx = 0;
        int32_t dy = 0;
        ASSERT_TRUE(track(&dx, &dy));
        EXPECT_EQ(dx, 300);
        EXPECT_EQ(dy, 0);
        total += dx;
        EXPECT_EQ(server.x, 500) << "recentred after every reading";
    }
    EXPECT_EQ(total, 30000);
    // From the centre 500, 350 the pointer is stopped at 899, 50, so the reading is 399 and -300
    // instead of the full 1000 each way.
    server.move(1000, -1000);  // kept inside the window: the reading stops at its edge
    int32_t dx = 0;
    int32_t dy = 0;
    ASSERT_TRUE(track(&dx, &dy));
    EXPECT_EQ(dx, 399);
    EXPECT_EQ(dy, -300);
    int warps = server.warps;
    ASSERT_TRUE(track(&dx, &dy));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(server.warps, warps) << "a pointer at the centre is not warped again";
    release_x11_capture(capture, kScriptedServer);
    expect_given_back("release");
    release_x11_capture(capture, kScriptedServer);
    // Only the first release warps, once, to put the pointer back.
    EXPECT_EQ(server.warps, warps + 1) << "a second release does nothing";
}

TEST_F(X11PointerCapture, EngagingNeedsThePointerInsideAWindowAndAGrab) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The window spans x 100 to 899 and y 50 to 649, so 99 and 650 are the first pixels outside
    // it. The empty window has its left and right edges both at 100.
    const Case cases[] = {
        {"pointer left of the window", [] { server.x = 99; }},
        {"pointer below the window", [] { server.y = 650; }},
        {"window gone", [] { server.window_gone = true; }},
        {"empty window", [] { server.area = {100, 50, 100, 650}; }},
        {"grab refused", [] { server.grab_refused = true; }},
    };
    for (const Case& c : cases) {
        server = {};
        capture = {};
        c.arrange();
        int32_t x = server.x;
        EXPECT_FALSE(engage()) << c.name;
        EXPECT_FALSE(capture.engaged) << c.name;
        EXPECT_FALSE(server.grabbed) << c.name;
        EXPECT_EQ(server.x, x) << c.name << ": the pointer was moved";
    }
}

TEST_F(X11PointerCapture, AWindowThatMovesChangesSizeOrGoesReleasesAtTheNextReading) {
    // One change moves the window without resizing it, one resizes it without moving its corner,
    // and one leaves no area to read at all.
    const std::function<void()> changes[] = {
        [] { server.area = {110, 50, 910, 650}; },
        [] { server.area = {100, 50, 900, 600}; },
        [] { server.window_gone = true; },
    };
    for (const auto& change : changes) {
        server = {};
        capture = {};
        ASSERT_TRUE(engage());
        server.move(20, 0);
        change();
        // Starting from 1 shows that a failed reading writes zeros itself; the 20 px moved before
        // the change must not come through as a turn.
        int32_t dx = 1;
        int32_t dy = 1;
        EXPECT_FALSE(track(&dx, &dy));
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        expect_given_back("window changed");
    }
}

TEST_F(X11PointerCapture, TheGrabsButtonEventsHoldTheButton) {
    // No press event will arrive for a button that was already down, so engaging has to take its
    // state from the pointer query.
    server.left_down = true;  // the click that engages is still down
    ASSERT_TRUE(engage());
    EXPECT_TRUE(capture.left_held);
    server.button_events = {kX11ButtonRelease, kX11ButtonPress, kX11ButtonRelease, kX11ButtonPress};
    const X11ButtonEvent expected[] = {kX11ButtonRelease, kX11ButtonPress, kX11ButtonRelease, kX11ButtonPress};
    const bool held_after[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(next_x11_button_event(capture, kScriptedServer), expected[i]) << i;
        EXPECT_EQ(capture.left_held, held_after[i]) << i;
    }
    EXPECT_EQ(next_x11_button_event(capture, kScriptedServer), kX11NoButtonEvent);
    release_x11_capture(capture, kScriptedServer);
    EXPECT_FALSE(capture.left_held) << "the release forgets the button";
    // An event is waiting in the queue here, yet none is reported, because the capture is no
    // longer engaged.
    server.button_events = {kX11ButtonPress};
    EXPECT_EQ(next_x11_button_event(capture, kScriptedServer), kX11NoButtonEvent) << "no grab, no events";
}

TEST_F(X11PointerCapture, ASignalReleasesUnlessTheMainThreadIsInsideACall) {
    ASSERT_TRUE(engage());
    // A signal can interrupt the main thread in the middle of a call on the same connection. In
    // that state the release must leave everything as it is; once the connection is idle, the same
    // call gives the pointer back.
    server.inside_call = true;
    release_x11_capture_from_signal(capture, kScriptedServer);
    EXPECT_TRUE(capture.engaged) << "the connection is in use: the server ends the grab when the process ends";
    EXPECT_TRUE(server.grabbed);
    server.inside_call = false;
    release_x11_capture_from_signal(capture, kScriptedServer);
    expect_given_back("signal");
    int32_t dx = 0;
    int32_t dy = 0;
    EXPECT_FALSE(track(&dx, &dy)) << "after a signal release the main thread sees no capture";
}

// --- every path the game releases by -------------------------------------------------

X11Capture game_capture;

bool engage_on_server(WindowHandle window) {
    // Only the window in front may capture, and a null window is refused before any server call.
    if (window == nullptr || window != scripted::platform.foreground) return false;
    return engage_x11_capture(game_capture, kScriptedServer);
}
void release_on_server() { release_x11_capture(game_capture, kScriptedServer); }
bool track_on_server(int32_t* dx, int32_t* dy) { return track_x11_capture(game_capture, kScriptedServer, dx, dy); }
WindowHandle captured_on_server() { return game_capture.engaged ? scripted::game_window() : nullptr; }

// Records, keys and the foreground window come from the scripted platform, while the capture
// entries run the real capture code against the scripted server. An update of the game thus
// exercises both together.
constexpr InputSystem kServerInput = {
    .count_input_records = scripted::count_records,
    .read_input_records = scripted::read_records,
    .foreground_window = scripted::foreground,
    .find_game_window = scripted::find_window,
    .key_down = scripted::key_down,
    .engage_capture = engage_on_server,
    .release_capture = release_on_server,
    .track_capture = track_on_server,
    .captured_window = captured_on_server,
};

// One reason for the game to let go. act sets it up between two updates, in the game, the platform
// or the server, and the next update has to notice it.
struct ReleasePath {
    const char* name;
    std::function<void(Game&)> act;
};

class CaptureReleasePaths : public ::testing::TestWithParam<ReleasePath>, protected TestGame {
protected:
    void SetUp() override {
        // The reset comes first so that the settings below it stand. No menu is open, and with no
        // active creature and a long spawn timer little else can happen during the few short
        // updates.
        scripted::reset_world_and_platform(game);
        input_system = &kServerInput;
        server = {};
        game_capture = {};
        game.flow.menu_screen = kMenuNone;
        game.flow.has_save = true;
        game.run.spawn_timer = 1000.0f;
        for (Creature& c : game.run.creatures) c.active = 0;
    }
    void TearDown() override {
        // The quit path sets this global flag; left set, it would carry over into later tests.
        quit_requested.store(0);
        input_system = &no_input_system();
    }
};

TEST_P(CaptureReleasePaths, GiveThePointerBackFreeAndWhereItWas) {
    const ReleasePath& path = GetParam();
    // Press and release both arrive before the first update, so the click is already over when the
    // capture is checked.
    scripted::platform.records.push_back(scripted::mouse_record(true));
    scripted::platform.records.push_back(scripted::mouse_record(false));
    game_update(game, 0.033f);
    ASSERT_TRUE(game_capture.engaged) << "a click engages";
    // Read after engaging, so the jump from 300 to the centre at 500 cannot count as a turn. The
    // 40 px that follow give 0.1 rad, or 0.0025 per pixel.
    float yaw = game.player.yaw;
    server.move(40, 0);
    game_update(game, 0.033f);
    EXPECT_NEAR(game.player.yaw - yaw, 0.1f, 1e-5f) << "40 px turn 0.1 rad";
    // Leaves a movement unread, with the pointer at 470, when the reason to release arrives. Being
    // back at 300 afterwards can then only come from the release.
    server.move(-30, 0);
    path.act(game);
    game_update(game, 0.033f);
    EXPECT_FALSE(game_capture.engaged) << path.name;
    EXPECT_FALSE(server.grabbed) << path.name << ": still grabbed (confined and hidden)";
    EXPECT_EQ(server.x, 300) << path.name << ": the pointer is not back where it was";
    EXPECT_EQ(server.y, 200) << path.name;
}

// The tests are named by index because the path names contain spaces, which googletest does not
// accept in a test name. The failure messages carry the readable name instead.
INSTANTIATE_TEST_SUITE_P(
    Game, CaptureReleasePaths,
    ::testing::Values(
        ReleasePath{"Esc", [](Game&) { scripted::tap(27); }},
        ReleasePath{"Tab", [](Game&) { scripted::tap(9); }},
        ReleasePath{"focus loss", [](Game&) { scripted::platform.records.push_back(scripted::focus_record(false)); }},
        ReleasePath{"another window in front", [](Game&) { scripted::platform.foreground = scripted::other_window(); }},
        ReleasePath{"Alt held", [](Game&) { scripted::platform.keys[18] = true; }},
        ReleasePath{"death", [](Game& game) { game.run.health = 0; }},
        ReleasePath{"quit", [](Game&) { quit_requested.store(1); }},
        ReleasePath{"shutdown", [](Game&) { request_capture_release(); }},
        ReleasePath{"window moved", [](Game&) { server.area.left += 5; server.area.right += 5; }}),
    [](const ::testing::TestParamInfo<ReleasePath>& param_info) { return "path" + std::to_string(param_info.index); });

}  // namespace
#endif
