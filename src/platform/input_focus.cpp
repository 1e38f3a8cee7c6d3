/*
 * Decides whether the game's window is in the foreground and engages, reads and releases the mouse
 * capture through the table input_system points at. Capture calls run under capture_lock, and the
 * main thread's paths then re-aim the click hook at whatever window the backend reports captured.
 * The two window handles are plain unlocked values and belong to the main thread, while the click
 * words are atomics shared with the hook thread.
 */
#include "platform/input_focus.h"

#include "core/quit.h"
#include "platform/journal_session.h"

ClickWords click_words;
std::mutex capture_lock;

namespace {

struct FocusState {
    WindowHandle game_window;
    WindowHandle focused_window;
};
FocusState focus_state;

bool no_count(uint32_t* count) {
    *count = 0;
    return false;
}
bool no_read(InputRecord*, uint32_t, uint32_t* count) {
    *count = 0;
    return false;
}
WindowHandle no_window() { return nullptr; }
bool no_key(uint32_t) { return false; }
bool no_engage(WindowHandle) { return false; }
void no_release() {}
bool no_track(int32_t* dx, int32_t* dy) {
    *dx = 0;
    *dy = 0;
    return false;
}

// Before start-up hands over the backend: no records, no window, no keys, no capture.
constexpr InputSystem kNoInputSystem = {
    .count_input_records = no_count,
    .read_input_records = no_read,
    .foreground_window = no_window,
    .find_game_window = no_window,
    .key_down = no_key,
    .engage_capture = no_engage,
    .release_capture = no_release,
    .track_capture = no_track,
    .captured_window = no_window,
};

}  // namespace

const InputSystem& no_input_system() { return kNoInputSystem; }
const InputSystem* input_system = &kNoInputSystem;

WindowHandle known_game_window() { return focus_state.game_window; }
WindowHandle focused_window() { return focus_state.focused_window; }
void set_focus_windows(WindowHandle game_window, WindowHandle focused_window) {
    focus_state = {game_window, focused_window};
}
void set_known_game_window(WindowHandle window) { focus_state.game_window = window; }
void forget_focused_window() { focus_state.focused_window = nullptr; }

// The live count is drained in replay too, although the journal's number is then returned in its
// place.
uint32_t take_swallowed_clicks() { return journal_take_clicks(click_words.click_count.exchange(0)); }
bool swallowed_click_held() { return journal_click_held(click_words.click_held.load()) == 1; }

bool game_has_focus() {
    // A journal stores these two answers in call order, so swapping the calls would make recorded
    // runs diverge.
    WindowHandle foreground = input_system->foreground_window();
    if (focus_state.game_window == nullptr) focus_state.game_window = input_system->find_game_window();
    // Without the null test, having neither a foreground nor a game window would compare equal and
    // pass as focus.
    if (foreground != nullptr && foreground == focus_state.game_window) {
        focus_state.focused_window = focus_state.game_window;
        return true;
    }
    return false;
}

void update_click_hook_target() {
    WindowHandle captured = input_system->captured_window();
    click_words.click_hook_target.exchange(click_words.click_hook_active.load() == 1 ? captured : nullptr);
}

void request_capture() {
    std::lock_guard<std::mutex> hold(capture_lock);
    // After a quit request nothing new is engaged, but the hook target is still refreshed.
    if (quit_requested.load() == 0) input_system->engage_capture(focus_state.focused_window);
    update_click_hook_target();
}

bool take_look_offset(int32_t* dx, int32_t* dy) {
    std::lock_guard<std::mutex> hold(capture_lock);
    *dx = 0;
    *dy = 0;
    const bool moved = input_system->track_capture(dx, dy);
    update_click_hook_target();
    return moved;
}

void release_capture_from_any_thread() {
    // The target goes first and without waiting for the lock: in the other order, a press
    // swallowed between the steps would survive the reset.
    click_words.click_hook_target.exchange(nullptr);
    click_words.click_count.exchange(0);
    click_words.click_held.exchange(0);
    std::lock_guard<std::mutex> hold(capture_lock);
    input_system->release_capture();
}

void request_capture_release() { release_capture_from_any_thread(); }
