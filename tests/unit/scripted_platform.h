#pragma once
// A scripted stand-in for the operating system's input: console records and key states
// come from the test, the capture is a flag, the cursor offset a pair of numbers. The
// game update sees it through the same InputSystem table as the real backends.
#include <cstdint>
#include <deque>

#include "core/game.h"
#include "core/quit.h"
#include "core/records.h"
#include "core/settings.h"
#include "game/game_hooks.h"
#include "game/run_setup.h"
#include "platform/display_mode.h"
#include "platform/input_focus.h"

namespace scripted {

inline int game_window_token = 1;
inline int other_window_token = 2;
inline WindowHandle game_window() { return &game_window_token; }
inline WindowHandle other_window() { return &other_window_token; }

struct Platform {
    std::deque<InputRecord> records;
    bool keys[256];
    WindowHandle foreground;
    bool records_fail;
    WindowHandle captured;
    int engage_calls;
    int release_calls;
    int32_t look_dx;
    int32_t look_dy;
    bool look_pending;
    int record_polls;  // one per sub-step while no records wait
};
inline Platform platform;

// What the update handed to the other subsystems.
struct HookLog {
    int saves;
};
inline HookLog hook_log;

inline bool count_records(uint32_t* count) {
    ++platform.record_polls;
    *count = static_cast<uint32_t>(platform.records.size());
    return !platform.records_fail;
}
inline bool read_records(InputRecord* records, uint32_t capacity, uint32_t* count) {
    *count = 0;
    if (platform.records_fail) return false;
    while (*count < capacity && !platform.records.empty()) {
        records[(*count)++] = platform.records.front();
        platform.records.pop_front();
    }
    return true;
}
inline WindowHandle foreground() { return platform.foreground; }
inline WindowHandle find_window() { return platform.foreground == game_window() ? game_window() : nullptr; }
inline bool key_down(uint32_t code) { return code < 256 && platform.keys[code]; }
inline bool engage(WindowHandle window) {
    ++platform.engage_calls;
    if (window == nullptr || platform.captured != nullptr || window != platform.foreground) return false;
    platform.captured = window;
    return true;
}
inline void release() {
    ++platform.release_calls;
    platform.captured = nullptr;
}
inline bool track(int32_t* dx, int32_t* dy) {
    *dx = platform.look_dx;
    *dy = platform.look_dy;
    bool had = platform.captured != nullptr && platform.look_pending;
    platform.look_pending = false;
    return had;
}
inline WindowHandle captured() { return platform.captured; }

inline const InputSystem kScriptedInput = {
    .count_input_records = count_records,
    .read_input_records = read_records,
    .foreground_window = foreground,
    .find_game_window = find_window,
    .key_down = key_down,
    .engage_capture = engage,
    .release_capture = release,
    .track_capture = track,
    .captured_window = captured,
};

inline InputRecord key_record(uint16_t code, bool down) {
    InputRecord record{};
    record.kind = kInputKey;
    record.key_code = code;
    record.key_down = down ? 1 : 0;
    return record;
}
inline InputRecord mouse_record(bool left_down, uint32_t flags = 0) {
    InputRecord record{};
    record.kind = kInputMouse;
    record.button_state = left_down ? kMouseLeftButton : 0;
    record.event_flags = flags;
    return record;
}
inline InputRecord focus_record(bool gained) {
    InputRecord record{};
    record.kind = kInputFocus;
    record.focus_gained = gained ? 1 : 0;
    return record;
}

// A press between two polls: only its records arrive, the key state never shows it.
inline void tap(uint16_t code) {
    platform.records.push_back(key_record(code, true));
    platform.records.push_back(key_record(code, false));
}

inline void install_hooks() {
    game_hooks = {};
    game_hooks.write_save = [](Game&) { ++hook_log.saves; };
}

// A fresh process: the game given a new game, the game's window in the foreground and
// focused, no keys.
inline void reset_world_and_platform(Game& game) {
    platform = {};
    platform.foreground = game_window();
    hook_log = {};
    input_system = &kScriptedInput;
    window_system = &no_window_system();
    set_focus_windows(game_window(), game_window());
    click_words.click_count.store(0);
    click_words.click_held.store(0);
    click_words.click_hook_active.store(0);
    click_words.click_hook_target.store(nullptr);
    quit_requested.store(0);
    game.flow = {};
    game.settings = kDefaultSettings;
    new_game(game.run, game.player);
    install_hooks();
}

}  // namespace scripted
