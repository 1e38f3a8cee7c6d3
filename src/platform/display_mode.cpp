#include "platform/display_mode.h"

#include <mutex>

#include "platform/input_focus.h"
#include "platform/journal_session.h"

DisplayState display_state;

namespace {

// --- the table before start-up hands over the backend: nothing works, nothing waits ---

int64_t no_clock() { return 0; }
void no_sleep(uint32_t) {}
void no_action() {}
WindowHandle no_window() { return nullptr; }
WindowHandle no_owner(WindowHandle) { return nullptr; }
WindowHost no_host(WindowHandle) { return kHostOther; }
bool no_flag(WindowHandle) { return false; }
uint32_t no_thread(WindowHandle) { return 0; }
bool no_styles(WindowHandle, uint32_t*, uint32_t*) { return false; }
bool no_style(WindowHandle, uint32_t) { return false; }
bool no_rect(WindowHandle, WindowRect*) { return false; }
bool no_show(WindowHandle, ShowCommand) { return false; }
bool no_read_placement(WindowHandle, WindowPlacement*) { return false; }
bool no_write_placement(WindowHandle, const WindowPlacement&) { return false; }
bool no_move(WindowHandle, const WindowRect&) { return false; }
bool no_display_mode(bool) { return false; }
uint32_t no_keys(const SyntheticKey*, uint32_t) { return 0; }
bool no_focus_report() { return false; }

constexpr WindowSystem kNoWindowSystem = {
    .now_milliseconds = no_clock,
    .sleep_milliseconds = no_sleep,
    .request_dpi_awareness = no_action,
    .console_window = no_window,
    .root_owner = no_owner,
    .host_of = no_host,
    .is_visible = no_flag,
    .is_minimized = no_flag,
    .owner_thread = no_thread,
    .read_styles = no_styles,
    .write_style = no_style,
    .write_extended_style = no_style,
    .window_rect = no_rect,
    .monitor_rect = no_rect,
    .client_rect = no_rect,
    .show = no_show,
    .read_placement = no_read_placement,
    .write_placement = no_write_placement,
    .move_onto = no_move,
    .refresh_frame = no_flag,
    .set_host_display_mode = no_display_mode,
    .bring_to_front = no_flag,
    .send_keys = no_keys,
    .focus_lost_pending = no_focus_report,
    .discard_input = no_action,
};

const WindowSystem& ws() { return *window_system; }
int64_t now() { return window_system->now_milliseconds(); }

bool rects_equal(const WindowRect& a, const WindowRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool is_foreground(WindowHandle window) { return window != nullptr && input_system->foreground_window() == window; }

// The classic host's own window: the console window, visible, of the classic class.
bool is_classic_console(WindowHandle window) {
    return window != nullptr && window == ws().console_window() && ws().is_visible(window) &&
           ws().host_of(window) == kHostClassicConsole;
}

// Alt, Ctrl, Shift and the Windows keys, Enter first and last: a synthesised shortcut
// would combine with any of them. Space too: it is the key that chose the settings row
// and may still be down, and a synthesised Alt with it held opens the window's system
// menu instead of switching.
constexpr uint16_t kWaitKeys[] = {kVkReturn, kVkMenu, kVkControl, kVkShift, kVkLWin, kVkRWin, kVkSpace, kVkReturn};

bool any_wait_key_down(bool include_return) {
    for (uint16_t code : kWaitKeys) {
        if (code == kVkReturn && !include_return) continue;
        if (input_system->key_down(code)) return true;
    }
    return false;
}

// Polls covers_monitor every 10 ms until it differs from was_full or the moment passes.
bool wait_for_switch(WindowHandle window, bool was_full, int64_t until) {
    for (;;) {
        if (covers_monitor(window) != was_full) return true;
        if (now() >= until) return false;
        ws().sleep_milliseconds(kPollStepMs);
    }
}

// Waits while a key that would combine with the shortcut is down; false when the window
// leaves the foreground or the deadline passes first.
bool wait_for_free_keyboard(WindowHandle window, bool terminal, int64_t deadline) {
    while (any_wait_key_down(!terminal)) {
        if (!is_foreground(window) || now() >= deadline) return false;
        ws().sleep_milliseconds(kPollStepMs);
    }
    return true;
}

// Polls covers_monitor every 10 ms until the window has covered the monitor for
// kCoverHoldMs or the moment passes; true if it covers then. A console window may settle
// on its size a little later, stop short of it, or be snapped back to whole cells after
// covering: Wine's console lets its window grow only as far as its screen buffer, which
// then grows to the window, and resizes a window whose size in cells changed. So the
// move is repeated every kMoveRepeatMs while the window falls short (from 80 x 25 cells
// Wine's console covers 1024 x 768 after the third move, the first that keeps its cells).
bool move_until_covering(WindowHandle window, const WindowRect& monitor, int64_t until) {
    int64_t next_move = now() + kMoveRepeatMs;
    int64_t covering_since = -1;
    for (;;) {
        int64_t moment = now();
        if (covers_monitor(window)) {
            if (covering_since < 0) covering_since = moment;
            if (moment - covering_since >= kCoverHoldMs) return true;
        } else {
            covering_since = -1;
            if (moment >= next_move) {
                ws().move_onto(window, monitor);
                next_move = moment + kMoveRepeatMs;
            }
        }
        if (moment >= until) return covering_since >= 0;
        ws().sleep_milliseconds(kPollStepMs);
    }
}

constexpr SyntheticKey kF11Keys[] = {{kVkF11, 0}, {kVkF11, 1}};
constexpr SyntheticKey kAltEnterKeys[] = {{kVkMenu, 0}, {kVkReturn, 0}, {kVkReturn, 1}, {kVkMenu, 1}};

enum class ShortcutResult { kNotSent, kNoChange, kSwitched };

// Sends the shortcut and waits for the window to change.
ShortcutResult send_shortcut(WindowHandle window, bool was_full, const SyntheticKey* keys, uint32_t count) {
    display_state.shortcut_sent = true;
    if (ws().send_keys(keys, count) < count) return ShortcutResult::kNotSent;
    if (!wait_for_switch(window, was_full, now() + kSwitchPollMs)) return ShortcutResult::kNoChange;
    ws().sleep_milliseconds(kAfterSwitchMs);
    return ShortcutResult::kSwitched;
}

// The start-up's wait for a settled window: a look counts when the window is in front,
// visible, not minimised and has a client area; three equal looks in a row end it.
// Returns how many equal looks ended the wait (fewer than 2: no repeat seen).
int wait_for_settled_window(WindowHandle window) {
    int64_t until = now() + kSettleMs;
    WindowRect last{};
    int repeats = 0;
    for (;;) {
        WindowRect client;
        if (is_foreground(window) && ws().is_visible(window) && !ws().is_minimized(window) &&
            ws().client_rect(window, &client) && client.right > client.left && client.bottom > client.top) {
            repeats = repeats > 0 && rects_equal(client, last) ? repeats + 1 : 1;
            last = client;
            if (repeats >= 3) return repeats;
        }
        if (now() >= until) return repeats;
        ws().sleep_milliseconds(kPollStepMs);
    }
}

bool client_readable(WindowHandle window) {
    WindowRect client;
    return ws().client_rect(window, &client);
}

WindowHandle choose_window() {
    WindowHandle console = ws().console_window();
    WindowHandle root = console != nullptr ? ws().root_owner(console) : nullptr;
    if (root != nullptr && ws().is_visible(root)) return root;
    if (console != nullptr && ws().is_visible(console)) return console;
    return input_system->find_game_window();
}

// The fullscreen setting at start-up: maximised, then the classic host's display mode,
// else the borderless popup.
void apply_fullscreen_setting(WindowHandle window) {
    DisplayState& state = display_state;
    if (!covers_monitor(window) && state.placement_saved) {
        if (state.saved_placement.show_command != kShowMaximized) state.placement_restore = true;
        ws().show(window, kShowMaximized);
    }
    if (window != ws().console_window() || ws().host_of(window) != kHostClassicConsole || covers_monitor(window)) {
        return;
    }
    // The switch may take effect a little after the call returns: it counts once seen.
    int64_t called = now();
    if (ws().set_host_display_mode(true) && wait_for_switch(window, false, called + kSwitchPollMs)) {
        state.host_toggled = true;
    } else {
        make_borderless(window);
    }
}

}  // namespace

const WindowSystem& no_window_system() { return kNoWindowSystem; }
const WindowSystem* window_system = &kNoWindowSystem;

bool covers_monitor(WindowHandle window) {
    if (window == nullptr) return false;
    uint32_t style = 0;
    uint32_t extended_style = 0;
    if (!ws().read_styles(window, &style, &extended_style) || (style & kWsCaption) != 0) return false;
    WindowRect rect;
    WindowRect monitor;
    if (!ws().window_rect(window, &rect) || !ws().monitor_rect(window, &monitor)) return false;
    return rects_equal(rect, monitor);
}

bool toggle_host_fullscreen(WindowHandle window) {
    int64_t deadline = now() + kKeyboardDeadlineMs;
    bool was_full = covers_monitor(window);
    bool terminal = window != nullptr && ws().host_of(window) == kHostTerminalWindow;
    if (is_classic_console(window)) {
        int64_t called = now();
        if (ws().set_host_display_mode(!was_full)) {
            if (wait_for_switch(window, was_full, called + kSwitchPollMs)) return true;
            deadline = called + kSwitchPollMs;  // passed already: a held key ends it at once
        }
    }
    if (!wait_for_free_keyboard(window, terminal, deadline)) return false;
    if (!is_foreground(window)) return false;
    if (!terminal) return send_shortcut(window, was_full, kAltEnterKeys, 4) == ShortcutResult::kSwitched;
    ShortcutResult first = send_shortcut(window, was_full, kF11Keys, 2);
    if (first != ShortcutResult::kNoChange) return first == ShortcutResult::kSwitched;
    // A terminal that ignored F11 gets Alt+Enter once, if nothing stands in the way.
    if (!is_foreground(window) || any_wait_key_down(true)) return false;
    return send_shortcut(window, was_full, kAltEnterKeys, 4) == ShortcutResult::kSwitched;
}

bool make_borderless(WindowHandle window) {
    DisplayState& state = display_state;
    if (!state.placement_saved || !is_classic_console(window)) return false;
    WindowRect monitor;
    if (!ws().monitor_rect(window, &monitor)) return false;
    if (!ws().read_styles(window, &state.saved_style, &state.saved_exstyle)) return false;
    ws().show(window, kShowRestore);
    if (!ws().write_style(window, (state.saved_style & ~kWsOverlappedWindow) | kWsPopup)) return false;
    state.placement_restore = true;
    state.style_changed = true;
    ws().write_extended_style(window, state.saved_exstyle & ~kWsExEdges);
    ws().move_onto(window, monitor);
    if (!move_until_covering(window, monitor, now() + kSwitchPollMs)) restore_window();
    return state.style_changed;
}

void prepare_window(bool fullscreen_wanted) {
    DisplayState& state = display_state;
    ws().request_dpi_awareness();
    WindowHandle window = choose_window();
    if (window == nullptr) return;
    state.prepared_window = window;
    state.initial_fullscreen = covers_monitor(window);
    state.prepared_thread = ws().owner_thread(window);
    state.placement_saved = ws().read_placement(window, &state.saved_placement);
    if (fullscreen_wanted) apply_fullscreen_setting(window);

    ws().bring_to_front(window);
    int repeats = wait_for_settled_window(window);
    if (!is_foreground(window) || repeats < 2 || !client_readable(window)) return;
    if (ws().focus_lost_pending()) return;
    if (covers_monitor(window) != fullscreen_wanted) state.host_toggled = toggle_host_fullscreen(window);
    if (!is_foreground(window) || !client_readable(window)) return;

    set_focus_windows(window, window);
    {
        std::lock_guard<std::mutex> hold(capture_lock);
        update_click_hook_target();
    }
    ws().discard_input();  // nothing typed during the preparation reaches the game
}

namespace {
void switch_display_mode() {
    DisplayState& state = display_state;
    WindowHandle window = focused_window();
    state.shortcut_sent = false;
    if (state.style_changed) {
        restore_window();
    } else if (toggle_host_fullscreen(window)) {
        state.host_toggled = true;
    } else if (!covers_monitor(window)) {
        make_borderless(window);
    }
    // A shortcut the host passed on instead of acting on it is in the game's input now
    // (Alt+Enter as Enter would choose this row again): it goes unread.
    if (state.shortcut_sent) ws().discard_input();
}
}  // namespace

// The switch talks to the window at length and waits on it: a recording leaves those
// calls out (their outcome shows in the input and the cover read that follow), and a
// replay, whose window is not the recorded one, does not switch at all.
void toggle_display_mode() {
    if (journal_mode() == kJournalReplaying) return;
    pause_journal();
    switch_display_mode();
    resume_journal();
}

void restore_window() {
    DisplayState& state = display_state;
    WindowHandle window = state.prepared_window;
    // A window whose owner changed (or that is gone: owner 0) is no longer the game's.
    bool may_touch = window != nullptr && state.prepared_thread != 0 && ws().owner_thread(window) == state.prepared_thread;
    if (state.style_changed && may_touch) {
        ws().write_style(window, state.saved_style);
        ws().write_extended_style(window, state.saved_exstyle);
        ws().refresh_frame(window);
    }
    state.style_changed = false;
    if (state.host_toggled && may_touch && covers_monitor(window) != state.initial_fullscreen) {
        if (!toggle_host_fullscreen(window)) return;  // the placement waits for the host mode
    }
    state.host_toggled = false;
    if (state.placement_restore && may_touch) ws().write_placement(window, state.saved_placement);
    state.placement_restore = false;
}
