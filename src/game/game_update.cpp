#include "game/game_update.h"

#include "audio/audio_volume.h"
#include "audio/sound_events.h"
#include "core/game_flow.h"
#include "core/quit.h"
#include "core/records.h"
#include "core/settings.h"
#include "creatures/creature_update.h"
#include "creatures/player_attack.h"
#include "creatures/upgrades.h"
#include "game/game_hooks.h"
#include "game/movement.h"
#include "game/progression.h"
#include "game/run_setup.h"
#include "platform/display_mode.h"
#include "platform/input_focus.h"
#include "platform/journal_session.h"

namespace {

constexpr uint8_t kVkM = 77;
constexpr uint8_t kVkR = 82;
constexpr uint32_t kMaxDrainBatches = 64;  // 8192 records a sub-step: a flood cannot hang the frame
constexpr uint8_t kMaxVolume = 10;

// The console records of one drain. Process lifetime, main thread only; fixed so that
// reading input never allocates.
struct RecordBuffer {
    InputRecord records[kInputRecordBatch];
};
RecordBuffer record_buffer;

// What one sub-step gathered from the input before acting on it.
struct SubStepInput {
    uint32_t pressed;       // kBoundKeys bits newly pressed
    uint32_t shop_pressed;  // the same, for the shop
    uint32_t console_clicks;
    bool capture_wanted;
    bool restart_wanted;
    bool focused;
    bool system;  // Alt or a Windows key is down
    uint8_t keys[256];
};

bool quitting() { return quit_requested.load() != 0; }
bool alive() { return current_run.health > 0; }
bool escaped() { return current_run.escaped != 0; }
// A key that went down since the previous snapshot and whose press no console record has
// counted already. The key state can lag the console's record of the same press (Wine
// caches an up key for up to 50 ms), so the record may count the press one sub-step and
// the snapshot see the key go down only in a later one.
bool newly_down(const SubStepInput& input, uint8_t code) {
    return input.keys[code] && !game_flow.previous_keys[code] && !game_flow.record_counted[code];
}

void save_through_hook() {
    if (game_hooks.write_save) game_hooks.write_save();
}
void refresh_fullscreen_setting() {
    current_settings.fullscreen = journal_covers_monitor(covers_monitor(focus_state.focused_window)) ? 1 : 0;
}

// --- console records ---------------------------------------------------------------

void handle_tab_press(SubStepInput& input) {
    if (game_flow.menu_screen != kMenuNone || escaped() || !alive() || game_flow.tab_latch) return;
    game_flow.tab_latch = true;
    game_flow.shop_open = !game_flow.shop_open;
    input.console_clicks = 0;
    input.capture_wanted = false;
    request_capture_release();
}

// A press counted from its record (the key was up in the previous snapshot) is marked
// until a snapshot sees the key down or its release record arrives.
void remember_record_press(uint16_t code) {
    if (code < 256 && !game_flow.previous_keys[code]) game_flow.record_counted[code] = 1;
}
void forget_record_press(uint16_t code) {
    if (code < 256) game_flow.record_counted[code] = 0;
}

// The bound-key bit a key sets, through itself or as a stand-in; 0 for other keys.
uint32_t bound_bit_of(uint32_t code) {
    for (const BoundKey& bound : kBoundKeys) {
        if (bound.code == code) return bound.bit;
    }
    for (const BoundKey& alias : kBoundKeyAliases) {
        if (alias.code == code) return alias.bit;
    }
    return 0;
}

// A key-down record is a press when the previous snapshot had its key up, or when the
// console says it is a keystroke of its own: a terminal without key releases still reads
// a tapped key held when the next tap of it arrives.
bool record_is_press(const InputRecord& record) {
    return record.counts_as_press || (record.key_code < 256 && !game_flow.previous_keys[record.key_code]);
}

void handle_key_press(SubStepInput& input, const InputRecord& record) {
    uint16_t code = record.key_code;
    if (code == kVkTab) handle_tab_press(input);
    bool press = record_is_press(record);
    const uint32_t bit = bound_bit_of(code);
    if (bit != 0 && press) {
        input.pressed |= bit;
        if (game_flow.shop_open) input.shop_pressed |= bit;
    }
    if (!alive() && code == kVkR && press) input.restart_wanted = true;
    if (!game_flow.shop_open && code == kVkM && press) input.capture_wanted = true;
}

void handle_mouse_record(SubStepInput& input, const InputRecord& record) {
    bool down = (record.button_state & kMouseLeftButton) != 0;
    bool press_or_double = record.event_flags == 0 || record.event_flags == kMouseDoubleClick;
    if (down && !game_flow.console_left_down && press_or_double && game_has_focus() && !game_flow.shop_open) {
        input.console_clicks += 1;
        input.capture_wanted = true;
    }
    game_flow.console_left_down = down;
}

void handle_focus_record(SubStepInput& input, const InputRecord& record) {
    if (record.focus_gained) {
        WindowHandle window = input_system->find_game_window();
        if (window != nullptr) focus_state.game_window = window;
        return;
    }
    focus_state.focused_window = nullptr;
    for (uint8_t& counted : game_flow.record_counted) counted = 0;  // their releases go elsewhere
    input.console_clicks = 0;
    game_flow.tab_latch = false;
    game_flow.console_left_down = false;
    input.capture_wanted = false;
    request_capture_release();
}

void handle_record(SubStepInput& input, const InputRecord& record) {
    switch (record.kind) {
        case kInputKey:
            if (!record.key_down) {
                if (record.key_code == kVkTab) game_flow.tab_latch = false;
                forget_record_press(record.key_code);
            } else if (game_has_focus()) {
                handle_key_press(input, record);
                remember_record_press(record.key_code);
            }
            break;
        case kInputMouse: handle_mouse_record(input, record); break;
        case kInputFocus: handle_focus_record(input, record); break;
        default: break;
    }
}

void drain_console_records(SubStepInput& input) {
    for (uint32_t batch = 0; batch < kMaxDrainBatches; ++batch) {
        uint32_t waiting = 0;
        if (!input_system->count_input_records(&waiting) || waiting == 0) return;
        uint32_t count = 0;
        if (!input_system->read_input_records(record_buffer.records, kInputRecordBatch, &count) || count == 0) return;
        if (count > kInputRecordBatch) count = kInputRecordBatch;
        for (uint32_t i = 0; i < count; ++i) handle_record(input, record_buffer.records[i]);
    }
}

// --- key snapshot ------------------------------------------------------------------

void take_key_snapshot(SubStepInput& input) {
    input.focused = focus_state.focused_window != nullptr &&
                    focus_state.focused_window == input_system->foreground_window();
    if (click_words.click_hook_active.load() == 0) click_words.click_held.exchange(0);
    for (uint32_t code = 0; code < 256; ++code) {
        input.keys[code] = (input.focused && input_system->key_down(code)) ? 1 : 0;
    }
    if (input.focused && !input.keys[kVkLButton] && !swallowed_click_held()) game_flow.attack_block = false;
    if (!input.keys[kVkTab]) game_flow.tab_latch = false;
    input.system = input.keys[kVkMenu] || input.keys[kVkLWin] || input.keys[kVkRWin];
}

// --- menu screens ------------------------------------------------------------------

int32_t lowest_menu_row() { return (game_flow.menu_screen == kMenuMain && !game_flow.has_save) ? 1 : 0; }
int32_t main_menu_home_row() { return game_flow.has_save ? 0 : 1; }

void enter_play() {
    game_flow.menu_screen = kMenuNone;
    game_flow.attack_block = true;
    request_capture();
}

void start_new_game() {
    new_game(current_run, current_player);
    game_flow.has_save = true;
    save_through_hook();
}

void handle_menu_escape() {
    switch (game_flow.menu_screen) {
        case kMenuMain:
            if (game_flow.has_save) {
                game_flow.menu_screen = kMenuNone;
            } else {
                game_flow.menu_cursor = 1;
            }
            break;
        case kMenuExitConfirm:
        case kMenuEraseConfirm:
            game_flow.menu_screen = kMenuMain;
            game_flow.menu_cursor = main_menu_home_row();
            break;
        default:  // settings, or play and the shop
            save_through_hook();
            game_flow.menu_screen = kMenuMain;
            game_flow.menu_cursor = main_menu_home_row();
            break;
    }
    game_flow.shop_open = false;
    game_flow.attack_block = true;
    request_capture_release();
    if (game_flow.menu_screen == kMenuNone) request_capture();
}

void move_menu_cursor(uint32_t pressed) {
    int32_t rows = menu_row_count(game_flow.menu_screen);
    int32_t lowest = lowest_menu_row();
    int32_t cursor = game_flow.menu_cursor + ((pressed & kBoundS) ? 1 : 0) - ((pressed & kBoundW) ? 1 : 0);
    if (cursor < lowest) cursor = rows - 1;
    if (cursor >= rows) cursor = lowest;
    game_flow.menu_cursor = cursor;
}

// Music (row 0) or sound (row 1): A and D change the volume, Space switches it on or off.
void adjust_audio_row(uint32_t pressed) {
    bool music = game_flow.menu_cursor == 0;
    uint8_t& volume = music ? current_settings.music_volume : current_settings.sound_volume;
    if ((pressed & kBoundA) && volume > 0) volume -= 1;
    if ((pressed & kBoundD) && volume < kMaxVolume) volume += 1;
    if (pressed & kBoundSpace) current_settings.audio_flags ^= music ? kAudioMusicOn : kAudioSoundOn;
    apply_audio_volume();
}

void open_menu(int32_t screen, int32_t cursor) {
    game_flow.menu_screen = screen;
    game_flow.menu_cursor = cursor;
}

void activate_main_menu_row() {
    switch (game_flow.menu_cursor) {
        case 0: enter_play(); break;  // Continue (only reachable with a saved game)
        case 1:
            if (game_flow.has_save) {
                open_menu(kMenuEraseConfirm, 1);
            } else {
                start_new_game();
                enter_play();
            }
            break;
        case 2:
            open_menu(kMenuSettings, 0);
            refresh_fullscreen_setting();
            break;
        default: open_menu(kMenuExitConfirm, 1); break;
    }
}

void activate_settings_row() {
    if (game_flow.menu_cursor == 2) {
        toggle_display_mode();
        refresh_fullscreen_setting();
    } else if (game_flow.menu_cursor == 3) {
        save_through_hook();
        open_menu(kMenuMain, 2);
    }
}

void activate_menu_row() {
    bool yes = game_flow.menu_cursor == 0;
    switch (game_flow.menu_screen) {
        case kMenuMain: activate_main_menu_row(); break;
        case kMenuSettings: activate_settings_row(); break;
        case kMenuExitConfirm:
            if (yes) {
                quit_requested.store(1);
            } else {
                open_menu(kMenuMain, 3);
            }
            break;
        case kMenuEraseConfirm:
            if (yes) {
                start_new_game();
                enter_play();
            } else {
                open_menu(kMenuMain, 1);
            }
            break;
        default: break;
    }
}

void handle_menu_keys(uint32_t pressed) {
    if (pressed & kBoundEsc) {
        handle_menu_escape();
        return;
    }
    move_menu_cursor(pressed);
    bool on_audio_row = game_flow.menu_screen == kMenuSettings && (game_flow.menu_cursor == 0 || game_flow.menu_cursor == 1);
    if (on_audio_row) {
        adjust_audio_row(pressed);
    } else if (pressed & kBoundSpace) {
        activate_menu_row();
    }
}

// The kept-save notice is told once: from the first sub-step on the main menu after the
// save raised it until the main menu is left.
void handle_menu(uint32_t pressed) {
    uint8_t& notice = game_flow.kept_save_notice;
    if (game_flow.menu_screen == kMenuMain && notice == kKeptSaveNoticeWaiting) notice = kKeptSaveNoticeShown;
    handle_menu_keys(pressed);
    if (game_flow.menu_screen != kMenuMain && notice == kKeptSaveNoticeShown) notice = kKeptSaveNoticeNone;
}

// --- shop --------------------------------------------------------------------------

void handle_shop(uint32_t shop_pressed) {
    int32_t step = ((shop_pressed & kBoundS) ? 1 : 0) - ((shop_pressed & kBoundW) ? 1 : 0);
    game_flow.shop_cursor = (((game_flow.shop_cursor + 4 + step) % 4) + 4) % 4;
    if (!(shop_pressed & kBoundSpace)) return;
    int32_t row = game_flow.shop_cursor;
    uint32_t price = upgrade_price(current_run, row);
    if (!alive() || escaped() || price == 0 || current_run.coins < price) return;
    current_run.coins -= price;
    current_run.upgrade_levels[row] += 1;
    raise_sound_event(kSoundCoin);
}

// --- play --------------------------------------------------------------------------

bool may_act(const SubStepInput& input) { return input.focused && !input.system && !quitting(); }

void update_capture(const SubStepInput& input) {
    bool play_allows = !game_flow.shop_open && game_flow.menu_screen == kMenuNone && !quitting() && alive() && !escaped();
    if (!play_allows) {
        request_capture_release();
    } else if (input.capture_wanted || newly_down(input, kVkM)) {
        request_capture();
    }
}

void attack_if_requested(const SubStepInput& input, uint32_t clicks) {
    if (!may_act(input) || game_flow.attack_block) return;
    bool held = input_system->captured_window() != nullptr &&
                (input.keys[kVkLButton] || swallowed_click_held());
    if (clicks == 0 && !held) return;
    bool ready = current_run.attack_cooldown <= 0.0f;
    uint32_t kills_before = current_run.kills;
    player_attack(current_run, world_view(current_run), current_player, current_run.floor_level);
    if (!ready) return;
    raise_sound_event(kSoundSwing);
    if (current_run.last_attack_result != 0) raise_sound_event(current_run.kills > kills_before ? kSoundKill : kSoundHit);
}

void play(const SubStepInput& input, uint32_t clicks, float h) {
    refresh_world(current_run, current_player);
    if (!alive()) {
        if (may_act(input) && (input.restart_wanted || newly_down(input, kVkR))) {
            reset_level(current_run, current_player);
            request_capture();
        }
        if (!alive()) return;
    }
    mouse_look(current_player);
    move_player(current_run, current_player, input.keys, h);
    refresh_world(current_run, current_player);
    attack_if_requested(input, clicks);
}

void play_or_shop(SubStepInput& input, float h) {
    if (game_flow.menu_screen != kMenuNone || escaped()) return;
    uint32_t clicks = input.console_clicks;
    if (may_act(input) && !game_flow.shop_open) clicks += take_swallowed_clicks();
    if (game_flow.shop_open) {
        if (may_act(input)) handle_shop(input.shop_pressed);
        return;
    }
    play(input, clicks, h);
}

void end_sub_step(const SubStepInput& input, float h) {
    for (int code = 0; code < 256; ++code) {
        game_flow.previous_keys[code] = input.keys[code];
        if (input.keys[code]) game_flow.record_counted[code] = 0;
    }
    if (!game_flow.shop_open && game_flow.menu_screen == kMenuNone && !quitting() && !escaped()) {
        progression_step(current_run, current_player, h);
        update_creatures(current_run, world_view(current_run), current_player, current_run.floor_level, h);
        if (escaped()) save_through_hook();
    }
    if (!alive() || escaped()) request_capture_release();
}

void mark_if_newly_down(SubStepInput& input, const BoundKey& bound) {
    if (!newly_down(input, bound.code)) return;
    input.pressed |= bound.bit;
    input.shop_pressed |= bound.bit;
}

// Steps 4 to 7 of a sub-step: menus, capture, shop or play.
void dispatch(SubStepInput& input, float h) {
    if (!input.focused || input.system) {
        request_capture_release();
        play_or_shop(input, h);
        return;
    }
    if (!quitting()) {
        for (const BoundKey& bound : kBoundKeys) mark_if_newly_down(input, bound);
        for (const BoundKey& alias : kBoundKeyAliases) mark_if_newly_down(input, alias);
        if (game_flow.menu_screen != kMenuNone || (input.pressed & kBoundEsc)) {
            handle_menu(input.pressed);
            return;
        }
    }
    update_capture(input);
    play_or_shop(input, h);
}

void run_sub_step(float h) {
    SubStepInput input{};
    if (!alive()) game_flow.attack_block = true;
    drain_console_records(input);
    take_key_snapshot(input);
    dispatch(input, h);
    end_sub_step(input, h);
}

}  // namespace

int32_t menu_row_count(int32_t menu_screen) {
    return (menu_screen == kMenuExitConfirm || menu_screen == kMenuEraseConfirm) ? 2 : 4;
}

void game_update(float elapsed_seconds) {
    // Negative or NaN time (a clock that stepped back) counts as no time at all.
    float remaining = elapsed_seconds > 0.0f ? elapsed_seconds : 0.0f;
    if (remaining > kMaxUpdateTime) remaining = kMaxUpdateTime;
    do {
        float h = remaining < kMaxSubStep ? remaining : kMaxSubStep;
        run_sub_step(h);
        remaining -= h;
    } while (remaining > 0.0f && !quitting());
}
