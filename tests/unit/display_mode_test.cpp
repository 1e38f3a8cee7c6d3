/*
 * Drives the switching of the game's window between windowed and full screen against a scripted
 * window system. A test sets how the host will react in the global window, calls one of the
 * display functions, then reads back the rectangle, the styles, the keys sent and the ordered list
 * of calls. Time is the script's own now_ms, so waits and limits are checked without real delay.
 * The functions share display_state: a switch records there what it changed and the old values,
 * and restore_window undoes what is recorded, so tests that skip prepare_window fill it in by
 * hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "platform/display_mode.h"
#include "scripted_platform.h"
#include "scripted_windows.h"
#include "test_game.h"

using namespace scripted;

namespace {

// The scripted window, the platform and display_state are globals that outlive a test, so they are
// reset before each one and not just built with the fixture.
class DisplayMode : public ::testing::Test, protected TestGame {
protected:
    void SetUp() override {
        reset_world_and_platform(game);
        reset_windows();
    }
    // Later tests in the same program must not reach the scripted window through this global
    // pointer.
    void TearDown() override { window_system = &no_window_system(); }

    // Starts again with another kind of host. In the terminal the game's window is not the console
    // window, so it is made known here for tests that call the switch without prepare_window.
    static void become(WindowHost host) {
        reset_windows(host);
        if (host == kHostTerminalWindow) set_known_game_window(game_window());
    }
    // Packs each key event into one number, with the code in the low byte and bit 8 set for a
    // release, so that a whole sequence can be compared at once with the lists below.
    static std::vector<uint16_t> sent_codes() {
        std::vector<uint16_t> codes;
        for (const SyntheticKey& key : window.sent_keys) codes.push_back(static_cast<uint16_t>(key.code | (key.up << 8)));
        return codes;
    }
    // The names of the calls in order, joined by single spaces; one comparison then checks both
    // what was called and when.
    static std::string call_list() {
        std::string list;
        for (const std::string& call : window.calls) list += (list.empty() ? "" : " ") + call;
        return list;
    }
};

constexpr uint16_t kUp = 1 << 8;
const std::vector<uint16_t> kF11Codes = {kVkF11, kVkF11 | kUp};
// Alt goes down first and comes up last, so that Enter is pressed and released while it is held.
const std::vector<uint16_t> kAltEnterCodes = {kVkMenu, kVkReturn, kVkReturn | kUp, kVkMenu | kUp};
// Takes the first list by value, so the shared constant it is called with stays unchanged.
std::vector<uint16_t> joined(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- covers_monitor ------------------------------------------------------------------

TEST_F(DisplayMode, CoversMonitorOnlyWithoutCaptionAndOnTheMonitorExactly) {
    // Full screen needs both: no caption bit at all, and a rectangle equal to the monitor's. The
    // caption is a mask of two bits, so a test for the full mask would wrongly accept the third
    // row. A maximised window with a caption does not count either.
    struct Case {
        const char* name;
        uint32_t style;
        WindowRect rect;
        bool expected;
    };
    const Case cases[] = {
        {"popup on the monitor", kWsPopup, kMonitor, true},
        {"caption on the monitor", kWsPopup | kWsCaption, kMonitor, false},
        {"one caption bit is enough", 0x400000, kMonitor, false},
        {"popup one pixel short", kWsPopup, {0, 0, 1920, 1079}, false},
        {"popup shifted", kWsPopup, {1, 0, 1921, 1080}, false},
        {"maximised with caption", kCaptionedStyle, kMaximizedRect, false},
    };
    for (const Case& c : cases) {
        window.style = c.style;
        window.rect = c.rect;
        EXPECT_EQ(covers_monitor(game_window()), c.expected) << c.name;
    }
    // The scripted window covers the monitor again, so the two refusals below come from the handle
    // that is passed and not from what the last row left behind.
    window.style = kWsPopup;
    window.rect = kMonitor;
    EXPECT_FALSE(covers_monitor(nullptr));
    EXPECT_FALSE(covers_monitor(other_window())) << "rectangles that cannot be read";
}

// --- toggle_host_fullscreen ----------------------------------------------------------

TEST_F(DisplayMode, ClassicHostSwitchesByDisplayModeWithoutAnyKey) {
    window.display_mode_reaction = Reaction::kSwitch;
    platform.keys[kVkShift] = true;  // held keys do not delay the display mode
    EXPECT_TRUE(toggle_host_fullscreen(game_window()));
    EXPECT_TRUE(covers_monitor(game_window()));
    EXPECT_TRUE(window.sent_keys.empty());
    // The direction comes from the window's present state: the same call goes to full screen here
    // and back to windowed below.
    EXPECT_EQ(call_list(), "display_full");
    EXPECT_TRUE(toggle_host_fullscreen(game_window()));  // and back
    EXPECT_FALSE(covers_monitor(game_window()));
    EXPECT_EQ(call_list(), "display_full display_windowed");
}

TEST_F(DisplayMode, ShortcutsAndTheAltEnterRetry) {
    // The classic host is asked for its display mode first and gets Alt+Enter when it refuses. The
    // terminal gets F11 and then Alt+Enter. No shortcut is sent twice, since a late reaction to
    // the first would be undone by the second.
    struct Case {
        const char* name;
        WindowHost host;
        bool display_mode_accepted;
        Reaction f11;
        Reaction alt_enter;
        bool expected;
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {"classic host refusing its display mode: Alt+Enter", kHostClassicConsole, false, Reaction::kNone,
         Reaction::kSwitch, true, kAltEnterCodes},
        {"classic host ignoring Alt+Enter: no second attempt", kHostClassicConsole, false, Reaction::kSwitch,
         Reaction::kNone, false, kAltEnterCodes},
        {"terminal reacting to F11", kHostTerminalWindow, true, Reaction::kSwitch, Reaction::kNone, true, kF11Codes},
        {"terminal ignoring F11: Alt+Enter once", kHostTerminalWindow, true, Reaction::kNone, Reaction::kSwitch, true,
         joined(kF11Codes, kAltEnterCodes)},
        {"terminal ignoring both", kHostTerminalWindow, true, Reaction::kNone, Reaction::kNone, false,
         joined(kF11Codes, kAltEnterCodes)},
    };
    for (const Case& c : cases) {
        become(c.host);
        window.display_mode_accepted = c.display_mode_accepted;
        // Both reactions are set in each row, so a host may be willing to follow a shortcut that
        // the code must not send: the second row would switch on F11, but F11 is never tried
        // there.
        window.f11_reaction = c.f11;
        window.alt_enter_reaction = c.alt_enter;
        EXPECT_EQ(toggle_host_fullscreen(game_window()), c.expected) << c.name;
        EXPECT_EQ(covers_monitor(game_window()), c.expected) << c.name;
        EXPECT_EQ(sent_codes(), c.keys) << c.name;
        // The terminal rows would accept a display mode, so its absence from the list shows that
        // it was not asked for.
        if (c.host == kHostTerminalWindow) {
            EXPECT_EQ(call_list().find("display"), std::string::npos) << c.name << ": not the console window";
        }
    }
}

TEST_F(DisplayMode, ASwitchSeenOnlyAfterTheLimitCountsAsFailed) {
    window.display_mode_accepted = false;
    window.alt_enter_reaction = Reaction::kSwitch;
    // A reaction at 1600 ms comes after the wait has ended, while the 1490 ms used further down is
    // still in time. The late one must not bring a second Alt+Enter.
    window.reaction_delay_ms = 1600;
    EXPECT_FALSE(toggle_host_fullscreen(game_window()));
    EXPECT_EQ(sent_codes(), kAltEnterCodes);

    become(kHostTerminalWindow);
    window.f11_reaction = Reaction::kSwitch;
    window.reaction_delay_ms = 1490;
    int64_t start = window.now_ms;
    EXPECT_TRUE(toggle_host_fullscreen(game_window()));
    // The call returns only after the reaction at 1490 ms and at least 50 ms more, in which the
    // host can finish its change.
    EXPECT_GE(window.now_ms - start, 1490 + 50) << "the change is followed by a short settle";
    EXPECT_EQ(sent_codes(), kF11Codes);
}

// Keys that would combine with the shortcut: wait for their release, give up after 2 s.
TEST_F(DisplayMode, KeyboardWaitAndDeadline) {
    // Which keys matter depends on the shortcut: Enter belongs to Alt+Enter and blocks it, but
    // does not disturb F11. In the last row the display mode is accepted without effect, so 1500
    // ms go by waiting for it; the held Control then ends the attempt at once, without another
    // 2000 ms. The extra 10 ms allow for the step of the waiting loop.
    struct Case {
        const char* name;
        WindowHost host;
        bool display_mode_accepted;
        uint32_t held;
        int64_t released_after;  // -1: held throughout
        bool sent;
        int64_t earliest_send;  // after the start, when sent
        int64_t latest_end;     // after the start, when not sent
    };
    const Case cases[] = {
        {"Shift released after 500 ms", kHostTerminalWindow, true, kVkShift, 500, true, 500, 0},
        {"Alt held throughout", kHostTerminalWindow, true, kVkMenu, -1, false, 0, 2000 + 10},
        {"Enter held does not hold back F11", kHostTerminalWindow, true, kVkReturn, -1, true, 0, 0},
        {"Enter held holds back Alt+Enter", kHostClassicConsole, false, kVkReturn, -1, false, 0, 2000 + 10},
        {"Windows key released in time", kHostClassicConsole, false, kVkRWin, 1900, true, 1900, 0},
        {"Space that chose the row released", kHostClassicConsole, false, kVkSpace, 300, true, 300, 0},
        {"display mode without effect: a held key ends it at once", kHostClassicConsole, true, kVkControl, -1, false,
         0, 1500 + 10},
    };
    for (const Case& c : cases) {
        become(c.host);
        window.display_mode_accepted = c.display_mode_accepted;
        window.f11_reaction = Reaction::kSwitch;
        window.alt_enter_reaction = Reaction::kSwitch;
        int64_t start = window.now_ms;
        platform.keys[c.held] = true;
        // A point on the script's clock, counted from this row's start; -1 keeps the key down
        // throughout.
        window.keys_released_at = c.released_after < 0 ? -1 : start + c.released_after;
        EXPECT_EQ(toggle_host_fullscreen(game_window()), c.sent) << c.name;
        EXPECT_EQ(!window.send_times.empty(), c.sent) << c.name;
        if (c.sent) {
            // A key sent before the release would have combined with the one still held.
            EXPECT_GE(window.send_times.front() - start, c.earliest_send) << c.name;
        } else {
            EXPECT_LE(window.now_ms - start, c.latest_end) << c.name;
        }
        // A key held throughout its row is let go here, so that it cannot hold back the next one.
        platform.keys[c.held] = false;
    }
}

TEST_F(DisplayMode, NoKeysForAWindowBehindAnotherOrWhenInsertionFails) {
    become(kHostTerminalWindow);
    window.f11_reaction = Reaction::kSwitch;
    // Inserted keys go to whichever window is in front, so with another one there the shortcut
    // would reach a foreign program.
    platform.foreground = other_window();
    EXPECT_FALSE(toggle_host_fullscreen(game_window()));
    EXPECT_TRUE(window.sent_keys.empty());

    become(kHostTerminalWindow);
    platform.foreground = game_window();
    window.f11_reaction = Reaction::kSwitch;
    // Only the first of F11's two events gets in. The attempt fails there, and neither F11 again
    // nor Alt+Enter follows.
    window.keys_inserted_cap = 1;
    EXPECT_FALSE(toggle_host_fullscreen(game_window()));
    EXPECT_EQ(window.send_times.size(), 1u) << "a partial insertion is not retried";
    EXPECT_FALSE(covers_monitor(game_window()));
}

// --- make_borderless -----------------------------------------------------------------

TEST_F(DisplayMode, BorderlessPopupOverTheMonitor) {
    // make_borderless refuses to start without a saved placement, because it could not put the
    // window back. prepare_window is not run here, so the flag is set by hand.
    display_state.placement_saved = true;
    window.maximized = true;
    EXPECT_TRUE(make_borderless(game_window()));
    EXPECT_TRUE(covers_monitor(game_window()));
    // Only the bits of the frame are cleared; the other style bits stay as they were.
    EXPECT_EQ(window.style, (kCaptionedStyle & ~kWsOverlappedWindow) | kWsPopup);
    EXPECT_EQ(window.extended_style, kEdgeExStyle & ~kWsExEdges);
    EXPECT_FALSE(window.maximized) << "restored before the styles change";
    // The old styles and the two flags below are what restore_window later needs to give the
    // window back.
    EXPECT_EQ(display_state.saved_style, kCaptionedStyle);
    EXPECT_EQ(display_state.saved_exstyle, kEdgeExStyle);
    EXPECT_TRUE(display_state.style_changed);
    EXPECT_TRUE(display_state.placement_restore);
}

TEST_F(DisplayMode, BorderlessCountsOnceTheWindowSettlesWithinTheLimit) {
    // The move takes effect only after the lag. Both values are below the limit of the wait, which
    // the 1600 ms used in a later test exceeds.
    for (int64_t lag : {200, 1400}) {
        reset_windows();
        display_state.placement_saved = true;
        window.move_lag_ms = lag;
        EXPECT_TRUE(make_borderless(game_window())) << lag;
        EXPECT_TRUE(covers_monitor(game_window())) << lag;
    }
}

TEST_F(DisplayMode, BorderlessMovesAgainWhileTheWindowFallsShort) {
    // Each short move lets the host's buffer grow, and a host may snap a covering window
    // back once: moved again every 200 ms, the window reaches the monitor and counts once
    // it has stayed there for 500 ms, unless it needs more moves than fit into the limit.
    struct Case {
        // With a move every 200 ms from 0, seven short ones last until 1200, and the eighth, at
        // 1400, covers the monitor in time. After eight short ones the covering move would come at
        // 1600, too late. Snapping back after 300 or 100 ms is noticed because the window has not
        // yet stayed for 500 ms.
        const char* name;
        int moves_stopping_short;
        int64_t snap_back_after_ms;
        bool covers;
    };
    const Case cases[] = {
        {"one short move", 1, 0, true},
        {"three short moves", 3, 0, true},
        {"seven short moves: the last fits", 7, 0, true},
        {"eight short moves: too many", 8, 0, false},
        {"snapped back 300 ms after covering", 0, 300, true},
        {"short twice, then snapped back", 2, 100, true},
    };
    for (const Case& c : cases) {
        reset_windows();
        display_state.placement_saved = true;
        // The row that fails is undone, and undoing touches a window only if its handle and owner
        // thread match those recorded.
        display_state.prepared_window = game_window();
        display_state.prepared_thread = kGameThread;
        window.moves_stopping_short = c.moves_stopping_short;
        window.snap_back_after_ms = c.snap_back_after_ms;
        EXPECT_EQ(make_borderless(game_window()), c.covers) << c.name;
        advance_clock(window.now_ms + 1000);  // what the host still had to do has happened
        EXPECT_EQ(covers_monitor(game_window()), c.covers) << c.name;
        // Either no caption bit is left or all of them are back; a half changed style would fail
        // both ways.
        EXPECT_EQ(window.style & kWsCaption, c.covers ? 0u : kWsCaption) << c.name;
    }
}

TEST_F(DisplayMode, BorderlessUndoneWhenItStillDoesNotCover) {
    display_state.placement_saved = true;
    display_state.prepared_window = game_window();
    display_state.prepared_thread = kGameThread;
    // The placement that undoing writes back, filled in by hand in place of what prepare_window
    // would have saved.
    display_state.saved_placement.show_command = 1;
    display_state.saved_placement.normal = kNormalRect;
    window.move_lag_ms = 1600;  // too late
    EXPECT_FALSE(make_borderless(game_window()));
    EXPECT_EQ(window.style, kCaptionedStyle);
    EXPECT_EQ(window.extended_style, kEdgeExStyle);
    EXPECT_EQ(window.rect, kNormalRect);
    EXPECT_FALSE(display_state.style_changed);
    EXPECT_FALSE(display_state.placement_restore);
    std::string calls = call_list();  // moved again meanwhile, then undone in order
    // A match at position 0 means that the list starts with these calls. The window is restored
    // from maximised before its styles change, and at least one further move follows the first.
    EXPECT_EQ(calls.rfind("restore style exstyle move move", 0), 0u) << calls;
    // Undoing moves the window back, then writes both styles, has the frame redrawn and sets the
    // placement last.
    EXPECT_TRUE(std::string_view(calls).ends_with("move style exstyle frame placement")) << calls;
}

TEST_F(DisplayMode, BorderlessRefused) {
    struct Case {
        const char* name;
        bool placement_saved;
        WindowHost host;
        bool style_write_fails;
    };
    const Case cases[] = {
        {"no saved placement", false, kHostClassicConsole, false},
        {"Windows Terminal", true, kHostTerminalWindow, false},
        {"other host", true, kHostOther, false},
        {"style cannot be written", true, kHostClassicConsole, true},
    };
    for (const Case& c : cases) {
        become(c.host);
        // Set in each row, so that the two rows with another host are refused for the kind of host
        // and not because the window is not the console's.
        window.is_console_window = true;
        display_state.placement_saved = c.placement_saved;
        window.style_write_fails = c.style_write_fails;
        EXPECT_FALSE(make_borderless(game_window())) << c.name;
        // Nothing was changed, so nothing may be recorded: a flag left set would make
        // restore_window write styles that were never saved.
        EXPECT_FALSE(display_state.style_changed) << c.name;
        EXPECT_FALSE(display_state.placement_restore) << c.name;
        EXPECT_EQ(window.rect, kNormalRect) << c.name;
    }
}

// --- prepare_window ------------------------------------------------------------------

TEST_F(DisplayMode, StartUpOnTheClassicHost) {
    // Exactly one of host_toggled and style_changed is set, by the way that worked. A refused
    // display mode leads straight to a borderless window; unlike the action in the settings,
    // start-up on this host sends no Alt+Enter first. A window that was already maximised gets no
    // placement written back.
    struct Case {
        const char* name;
        bool display_mode_works;
        bool started_maximized;
        bool host_toggled;
        bool style_changed;
        bool placement_restore;
    };
    const Case cases[] = {
        {"display mode", true, false, true, false, true},
        {"display mode refused: borderless", false, false, false, true, true},
        {"already maximised: placement kept", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        reset_world_and_platform(game);
        become(kHostClassicConsole);
        // No window is known yet, so the checks of the focused and the known window below show
        // that prepare_window found and set them.
        set_focus_windows(nullptr, nullptr);
        game.settings.fullscreen = 1;
        window.display_mode_accepted = c.display_mode_works;
        window.display_mode_reaction = Reaction::kSwitch;
        window.maximized = c.started_maximized;
        if (c.started_maximized) window.rect = kMaximizedRect;
        prepare_window(game.settings.fullscreen == 1);
        EXPECT_TRUE(covers_monitor(game_window())) << c.name;
        EXPECT_EQ(display_state.host_toggled, c.host_toggled) << c.name;
        EXPECT_EQ(display_state.style_changed, c.style_changed) << c.name;
        EXPECT_EQ(display_state.placement_restore, c.placement_restore) << c.name;
        EXPECT_FALSE(display_state.initial_fullscreen) << c.name;
        EXPECT_TRUE(window.sent_keys.empty()) << c.name;
        EXPECT_EQ(focused_window(), game_window()) << c.name;
        EXPECT_EQ(known_game_window(), game_window()) << c.name;
        // Input that arrived while the window was being prepared is thrown away once, before the
        // game reads any.
        EXPECT_EQ(window.discards, 1) << c.name;

        // The same row is carried on to the exit: restore_window must undo whichever way was
        // taken, and a window that was maximised at the start must be so again.
        restore_window();
        EXPECT_FALSE(covers_monitor(game_window())) << c.name;
        EXPECT_EQ(window.style, kCaptionedStyle) << c.name;
        EXPECT_EQ(window.maximized, c.started_maximized) << c.name;
        EXPECT_EQ(call_list().find("placement") != std::string::npos, c.placement_restore) << c.name;
    }
}

TEST_F(DisplayMode, StartUpInWindowsTerminalMaximisesThenSendsF11AfterSettling) {
    become(kHostTerminalWindow);
    set_focus_windows(nullptr, nullptr);
    game.settings.fullscreen = 1;
    window.f11_reaction = Reaction::kSwitch;
    prepare_window(game.settings.fullscreen == 1);
    // The order matters: the window is maximised and brought to the front before the key, which
    // goes to the window in front. F11 works here, so Alt+Enter does not follow.
    EXPECT_EQ(call_list(), "maximize front F11");
    EXPECT_TRUE(covers_monitor(game_window()));
    EXPECT_TRUE(display_state.host_toggled);
    EXPECT_TRUE(display_state.placement_restore);
    EXPECT_EQ(focused_window(), game_window());
}

TEST_F(DisplayMode, StartUpStopsBeforeAnyKey) {
    // Each row meets one reason to stop. The last asks for no full screen at all: a minimised
    // window is not taken as focused even then.
    struct Case {
        const char* name;
        int64_t front_after;  // -1: never in front
        bool focus_lost_pending;
        bool minimized;
        uint8_t fullscreen;
    };
    const Case cases[] = {
        {"never in the foreground", -1, false, false, 1},
        {"in front too late", 1600, false, false, 1},
        {"focus lost while preparing", 0, true, false, 1},
        {"minimised", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        reset_world_and_platform(game);
        become(kHostTerminalWindow);
        set_focus_windows(nullptr, nullptr);
        game.settings.fullscreen = c.fullscreen;
        window.f11_reaction = Reaction::kSwitch;
        platform.foreground = other_window();
        // An absolute time on the script's clock. With 0 the window is in front at once, so those
        // rows can fail only for their own reason; 1600 is past the wait of 1500.
        window.comes_to_front_at = c.front_after < 0 ? -1 : window.now_ms + c.front_after;
        window.focus_lost_pending = c.focus_lost_pending;
        window.minimized = c.minimized;
        int64_t start = window.now_ms;
        prepare_window(game.settings.fullscreen == 1);
        EXPECT_TRUE(window.sent_keys.empty()) << c.name;
        // Without the focus the game takes no window as its own and leaves the pending input
        // alone, since it may be meant for another program.
        EXPECT_EQ(focused_window(), nullptr) << c.name;
        EXPECT_EQ(window.discards, 0) << c.name;
        EXPECT_LE(window.now_ms - start, 1500 + 10) << c.name << ": the settle wait is bounded";
    }
}

TEST_F(DisplayMode, StartUpWindowedLeavesAWindowedWindowAlone) {
    game.settings.fullscreen = 0;
    set_focus_windows(nullptr, nullptr);
    prepare_window(game.settings.fullscreen == 1);
    // Bringing the window to the front is the only call, and it records nothing to undo.
    EXPECT_EQ(call_list(), "front");
    EXPECT_EQ(focused_window(), game_window());
    restore_window();
    EXPECT_EQ(call_list(), "front") << "nothing to undo";
}

// --- restore_window ------------------------------------------------------------------

TEST_F(DisplayMode, RestoreOrderStyleHostPlacement) {
    // All three changes are recorded at once, a mixture that the start-up rows do not produce, so
    // that one call shows the whole order.
    display_state = {};
    display_state.prepared_window = game_window();
    display_state.prepared_thread = kGameThread;
    display_state.style_changed = true;
    display_state.host_toggled = true;
    display_state.placement_restore = true;
    display_state.saved_style = kCaptionedStyle;
    display_state.saved_exstyle = kEdgeExStyle;
    display_state.saved_placement.show_command = 1;
    display_state.saved_placement.normal = kNormalRect;
    window.display_mode_reaction = Reaction::kSwitch;
    window.host_fullscreen = true;
    window.style = kWsPopup;
    window.rect = kMonitor;
    restore_window();
    // The placement comes last because new styles and leaving full screen both alter the window's
    // rectangle and would spoil it if it were written earlier.
    EXPECT_EQ(call_list(), "style exstyle frame display_windowed placement");
    EXPECT_FALSE(display_state.style_changed || display_state.host_toggled || display_state.placement_restore);
}

TEST_F(DisplayMode, RestoreLeavesAWindowWithAnotherOwnerAlone) {
    // Windows may give the handle of a closed window to a new one, so the handle alone proves
    // nothing and the owner thread is compared as well. An owner of 0 stands for a window that no
    // longer exists.
    for (uint32_t owner_now : {kGameThread + 1, 0u}) {
        reset_windows();
        display_state.prepared_window = game_window();
        display_state.prepared_thread = kGameThread;
        display_state.style_changed = true;
        display_state.host_toggled = true;
        display_state.placement_restore = true;
        window.host_fullscreen = true;
        window.display_mode_reaction = Reaction::kSwitch;
        apply_host_mode();
        window.owner_thread = owner_now;
        restore_window();
        EXPECT_TRUE(window.calls.empty()) << "owner " << owner_now << ": " << call_list();
        // The records are dropped although nothing was undone, so a later call cannot touch the
        // foreign window either.
        EXPECT_FALSE(display_state.style_changed || display_state.host_toggled || display_state.placement_restore);
    }
}

TEST_F(DisplayMode, RestoreWaitsForTheHostModeBeforeThePlacement) {
    become(kHostTerminalWindow);
    display_state.prepared_window = game_window();
    display_state.prepared_thread = kGameThread;
    display_state.host_toggled = true;
    display_state.placement_restore = true;
    window.host_fullscreen = true;
    apply_host_mode();
    // Since the window is still full screen, the placement is not written.
    restore_window();  // F11 and Alt+Enter both ignored
    EXPECT_EQ(call_list(), "F11 Alt+Enter");
    // Unlike with a foreign window, both records stay, so a later call can try again.
    EXPECT_TRUE(display_state.host_toggled);
    EXPECT_TRUE(display_state.placement_restore);
}

// --- toggle_display_mode -------------------------------------------------------------

TEST_F(DisplayMode, SettingsActionBorderlessAndBack) {
    game.settings.fullscreen = 0;
    prepare_window(game.settings.fullscreen == 1);
    // Refused only after the windowed start. The scripted host does not follow Alt+Enter either,
    // which leaves the borderless window as the last resort.
    window.display_mode_accepted = false;
    toggle_display_mode();  // display mode and Alt+Enter do nothing: borderless
    EXPECT_TRUE(display_state.style_changed);
    EXPECT_TRUE(covers_monitor(focused_window()));
    // Cleared so that the list below holds the way back alone.
    window.calls.clear();
    toggle_display_mode();  // the borderless window is given back as it was
    EXPECT_FALSE(covers_monitor(focused_window()));
    // No display mode and no key appears: with a style change recorded, the way back is to undo
    // it, not to ask the host.
    EXPECT_EQ(call_list(), "style exstyle frame placement");
    EXPECT_EQ(window.rect, kNormalRect);
}

TEST_F(DisplayMode, SettingsActionDiscardsInputOnlyAfterASynthesisedShortcut) {
    // A host that ignores Alt+Enter hands it to the game as Enter, which would choose the
    // Display row again: after a shortcut the pending input is discarded. Without one,
    // what the player typed meanwhile stays.
    struct Case {
        const char* name;
        bool display_mode_works;
        std::vector<uint16_t> keys;
        int discards;
    };
    const Case cases[] = {
        {"display mode switches: nothing sent, nothing discarded", true, {}, 0},
        {"display mode refused: Alt+Enter sent and discarded", false, kAltEnterCodes, 1},
    };
    for (const Case& c : cases) {
        reset_world_and_platform(game);
        become(kHostClassicConsole);
        game.settings.fullscreen = 0;
        prepare_window(game.settings.fullscreen == 1);
        window.display_mode_accepted = c.display_mode_works;
        window.display_mode_reaction = Reaction::kSwitch;
        // prepare_window discards input too, so only the difference made by the toggle is
        // compared.
        int before = window.discards;
        toggle_display_mode();
        // True in both rows: when the display mode is refused and Alt+Enter has no effect, the
        // window still covers the monitor by becoming borderless.
        EXPECT_TRUE(covers_monitor(game_window())) << c.name;
        EXPECT_EQ(sent_codes(), c.keys) << c.name;
        EXPECT_EQ(window.discards - before, c.discards) << c.name;
    }
}

TEST_F(DisplayMode, SettingsActionByTheHostIsUndoneAtExit) {
    game.settings.fullscreen = 0;
    prepare_window(game.settings.fullscreen == 1);
    window.display_mode_reaction = Reaction::kSwitch;
    toggle_display_mode();
    // A switch chosen in the settings is recorded like one made at start-up, so restore_window
    // needs no knowledge of where it came from.
    EXPECT_TRUE(display_state.host_toggled);
    EXPECT_TRUE(covers_monitor(game_window()));
    restore_window();
    EXPECT_FALSE(covers_monitor(game_window()));
    EXPECT_FALSE(display_state.host_toggled);
}

}  // namespace
