#include "game/game_update.h"

#include "audio/audio_volume.h"
#include "audio/sound_events.h"
#include "core/game.h"
#include "core/quit.h"
#include "creatures/creature_update.h"
#include "creatures/player_attack.h"
#include "creatures/upgrades.h"
#include "game/frame_sounds.h"
#include "game/game_hooks.h"
#include "game/movement.h"
#include "game/progression.h"
#include "game/run_setup.h"
#include "platform/display_mode.h"
#include "platform/input_focus.h"
#include "platform/journal_session.h"

namespace {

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
bool alive(const Game& game) { return game.run.health > 0; }
bool escaped(const Game& game) { return game.run.escaped != 0; }
// A key that went down since the previous snapshot and whose press no console record has
// counted already. The key state can lag the console's record of the same press (Wine
// caches an up key for up to 50 ms), so the record may count the press one sub-step and
// the snapshot see the key go down only in a later one.
bool newly_down(const Game& game, const SubStepInput& input, uint8_t code) {
    return input.keys[code] && !game.flow.previous_keys[code] && !game.flow.record_counted[code];
}

void save_through_hook(Game& game) {
    if (game_hooks.write_save) game_hooks.write_save(game);
}

// The capture is the game's call: engaged only while the run is being played, given back
// with the update's record of the primary button.
void capture_if_in_play(const Game& game) {
    if (in_play(game)) request_capture();
}
void release_capture(Game& game) {
    game.flow.console_left_down = false;
    request_capture_release();
}
void refresh_fullscreen_setting(Game& game) {
    game.settings.fullscreen = journal_covers_monitor(covers_monitor(focused_window())) ? 1 : 0;
}

// --- console records ---------------------------------------------------------------

void handle_tab_press(Game& game, SubStepInput& input) {
    if (game.flow.menu_screen != kMenuNone || escaped(game) || !alive(game) || game.flow.tab_latch) return;
    game.flow.tab_latch = true;
    game.flow.shop_open = !game.flow.shop_open;
    input.console_clicks = 0;
    input.capture_wanted = false;
    release_capture(game);
}

// A press counted from its record (the key was up in the previous snapshot) is marked
// until a snapshot sees the key down or its release record arrives.
void remember_record_press(Game& game, uint16_t code) {
    if (code < 256 && !game.flow.previous_keys[code]) game.flow.record_counted[code] = 1;
}
void forget_record_press(Game& game, uint16_t code) {
    if (code < 256) game.flow.record_counted[code] = 0;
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
bool record_is_press(const Game& game, const InputRecord& record) {
    return record.counts_as_press || (record.key_code < 256 && !game.flow.previous_keys[record.key_code]);
}

void handle_key_press(Game& game, SubStepInput& input, const InputRecord& record) {
    uint16_t code = record.key_code;
    if (code == kVkTab) handle_tab_press(game, input);
    bool press = record_is_press(game, record);
    const uint32_t bit = bound_bit_of(code);
    if (bit != 0 && press) {
        input.pressed |= bit;
        if (game.flow.shop_open) input.shop_pressed |= bit;
    }
    if (!alive(game) && code == kVkR && press) input.restart_wanted = true;
    if (!game.flow.shop_open && code == kVkM && press) input.capture_wanted = true;
}

void handle_mouse_record(Game& game, SubStepInput& input, const InputRecord& record) {
    bool down = (record.button_state & kMouseLeftButton) != 0;
    bool press_or_double = record.event_flags == 0 || record.event_flags == kMouseDoubleClick;
    if (down && !game.flow.console_left_down && press_or_double && game_has_focus() && !game.flow.shop_open) {
        input.console_clicks += 1;
        input.capture_wanted = true;
    }
    game.flow.console_left_down = down;
}

void handle_focus_record(Game& game, SubStepInput& input, const InputRecord& record) {
    if (record.focus_gained) {
        WindowHandle window = input_system->find_game_window();
        if (window != nullptr) set_known_game_window(window);
        return;
    }
    forget_focused_window();
    for (uint8_t& counted : game.flow.record_counted) counted = 0;  // their releases go elsewhere
    input.console_clicks = 0;
    game.flow.tab_latch = false;
    game.flow.console_left_down = false;
    input.capture_wanted = false;
    release_capture(game);
}

void handle_record(Game& game, SubStepInput& input, const InputRecord& record) {
    switch (record.kind) {
        case kInputKey:
            if (!record.key_down) {
                if (record.key_code == kVkTab) game.flow.tab_latch = false;
                forget_record_press(game, record.key_code);
            } else if (game_has_focus()) {
                handle_key_press(game, input, record);
                remember_record_press(game, record.key_code);
            }
            break;
        case kInputMouse: handle_mouse_record(game, input, record); break;
        case kInputFocus: handle_focus_record(game, input, record); break;
        default: break;
    }
}

void drain_console_records(Game& game, SubStepInput& input) {
    for (uint32_t batch = 0; batch < kMaxDrainBatches; ++batch) {
        uint32_t waiting = 0;
        if (!input_system->count_input_records(&waiting) || waiting == 0) return;
        uint32_t count = 0;
        if (!input_system->read_input_records(record_buffer.records, kInputRecordBatch, &count) || count == 0) return;
        if (count > kInputRecordBatch) count = kInputRecordBatch;
        for (uint32_t i = 0; i < count; ++i) handle_record(game, input, record_buffer.records[i]);
    }
}

// --- key snapshot ------------------------------------------------------------------

void take_key_snapshot(Game& game, SubStepInput& input) {
    const WindowHandle focused = focused_window();
    input.focused = focused != nullptr && focused == input_system->foreground_window();
    if (click_words.click_hook_active.load() == 0) click_words.click_held.exchange(0);
    for (uint32_t code = 0; code < 256; ++code) {
        input.keys[code] = (input.focused && input_system->key_down(code)) ? 1 : 0;
    }
    if (input.focused && !input.keys[kVkLButton] && !swallowed_click_held()) game.flow.attack_block = false;
    if (!input.keys[kVkTab]) game.flow.tab_latch = false;
    input.system = input.keys[kVkMenu] || input.keys[kVkLWin] || input.keys[kVkRWin];
}

// --- menu screens ------------------------------------------------------------------

// Where the main menu's cursor rests: on Continue when there is a game to continue.
int32_t main_menu_home_row(const Game& game) { return game.flow.has_save ? kRowContinue : kRowNewGame; }

void enter_play(Game& game) {
    game.flow.menu_screen = kMenuNone;
    game.flow.attack_block = true;
    capture_if_in_play(game);
}

void start_new_game(Game& game) {
    new_game(game.run, game.player);
    game.flow.has_save = true;
    save_through_hook(game);
}

void handle_menu_escape(Game& game) {
    switch (game.flow.menu_screen) {
        case kMenuMain:
            if (game.flow.has_save) {
                game.flow.menu_screen = kMenuNone;
            } else {
                game.flow.menu_cursor = kRowNewGame;
            }
            break;
        case kMenuExitConfirm:
        case kMenuEraseConfirm:
            game.flow.menu_screen = kMenuMain;
            game.flow.menu_cursor = main_menu_home_row(game);
            break;
        default:  // settings, or play and the shop
            save_through_hook(game);
            game.flow.menu_screen = kMenuMain;
            game.flow.menu_cursor = main_menu_home_row(game);
            break;
    }
    game.flow.shop_open = false;
    game.flow.attack_block = true;
    release_capture(game);
    capture_if_in_play(game);
}

void move_menu_cursor(Game& game, uint32_t pressed) {
    const MenuRows rows = menu_rows(game.flow);
    int32_t cursor = game.flow.menu_cursor + ((pressed & kBoundS) ? 1 : 0) - ((pressed & kBoundW) ? 1 : 0);
    if (cursor < rows.first) cursor = rows.count - 1;
    if (cursor >= rows.count) cursor = rows.first;
    game.flow.menu_cursor = cursor;
}

// Music or sound: A and D change the volume, Space switches it on or off.
void adjust_audio_row(Game& game, uint32_t pressed) {
    bool music = game.flow.menu_cursor == kRowMusic;
    uint8_t& volume = music ? game.settings.music_volume : game.settings.sound_volume;
    if ((pressed & kBoundA) && volume > 0) volume -= 1;
    if ((pressed & kBoundD) && volume < kMaxVolume) volume += 1;
    if (pressed & kBoundSpace) game.settings.audio_flags ^= music ? kAudioMusicOn : kAudioSoundOn;
    apply_audio_volume(game.settings);
}

void open_menu(Game& game, int32_t screen, int32_t cursor) {
    game.flow.menu_screen = screen;
    game.flow.menu_cursor = cursor;
}

void activate_main_menu_row(Game& game) {
    switch (game.flow.menu_cursor) {
        case kRowContinue: enter_play(game); break;
        case kRowNewGame:
            if (game.flow.has_save) {
                open_menu(game, kMenuEraseConfirm, kRowNo);
            } else {
                start_new_game(game);
                enter_play(game);
            }
            break;
        case kRowSettings:
            open_menu(game, kMenuSettings, kRowMusic);
            refresh_fullscreen_setting(game);
            break;
        default: open_menu(game, kMenuExitConfirm, kRowNo); break;
    }
}

void activate_settings_row(Game& game) {
    if (game.flow.menu_cursor == kRowDisplay) {
        toggle_display_mode();
        refresh_fullscreen_setting(game);
    } else if (game.flow.menu_cursor == kRowBack) {
        save_through_hook(game);
        open_menu(game, kMenuMain, kRowSettings);
    }
}

void activate_menu_row(Game& game) {
    bool yes = game.flow.menu_cursor == kRowYes;
    switch (game.flow.menu_screen) {
        case kMenuMain: activate_main_menu_row(game); break;
        case kMenuSettings: activate_settings_row(game); break;
        case kMenuExitConfirm:
            if (yes) {
                quit_requested.store(1);
            } else {
                open_menu(game, kMenuMain, kRowExit);
            }
            break;
        case kMenuEraseConfirm:
            if (yes) {
                start_new_game(game);
                enter_play(game);
            } else {
                open_menu(game, kMenuMain, kRowNewGame);
            }
            break;
        default: break;
    }
}

void handle_menu_keys(Game& game, uint32_t pressed) {
    if (pressed & kBoundEsc) {
        handle_menu_escape(game);
        return;
    }
    move_menu_cursor(game, pressed);
    bool on_audio_row = game.flow.menu_screen == kMenuSettings && (game.flow.menu_cursor == kRowMusic || game.flow.menu_cursor == kRowSound);
    if (on_audio_row) {
        adjust_audio_row(game, pressed);
    } else if (pressed & kBoundSpace) {
        activate_menu_row(game);
    }
}

// The kept-save notice is told once: from the first sub-step on the main menu after the
// save raised it until the main menu is left.
void handle_menu(Game& game, uint32_t pressed) {
    uint8_t& notice = game.flow.kept_save_notice;
    if (game.flow.menu_screen == kMenuMain && notice == kKeptSaveNoticeWaiting) notice = kKeptSaveNoticeShown;
    handle_menu_keys(game, pressed);
    if (game.flow.menu_screen != kMenuMain && notice == kKeptSaveNoticeShown) notice = kKeptSaveNoticeNone;
}

// --- shop --------------------------------------------------------------------------

void handle_shop(Game& game, uint32_t shop_pressed) {
    int32_t step = ((shop_pressed & kBoundS) ? 1 : 0) - ((shop_pressed & kBoundW) ? 1 : 0);
    game.flow.shop_cursor = (((game.flow.shop_cursor + 4 + step) % 4) + 4) % 4;
    if (!(shop_pressed & kBoundSpace)) return;
    int32_t row = game.flow.shop_cursor;
    uint32_t price = upgrade_price(game.run, row);
    if (!alive(game) || escaped(game) || price == 0 || game.run.coins < price) return;
    game.run.coins -= price;
    game.run.upgrade_levels[row] += 1;
    raise_sound_event(kSoundCoin);
}

// --- play --------------------------------------------------------------------------

bool may_act(const SubStepInput& input) { return input.focused && !input.system && !quitting(); }

void update_capture(Game& game, const SubStepInput& input) {
    if (!in_play(game) || quitting() || !alive(game)) {
        release_capture(game);
    } else if (input.capture_wanted || newly_down(game, input, kVkM)) {
        capture_if_in_play(game);
    }
}

void attack_if_requested(Game& game, const SubStepInput& input, uint32_t clicks) {
    if (!may_act(input) || game.flow.attack_block) return;
    bool held = input_system->captured_window() != nullptr &&
                (input.keys[kVkLButton] || swallowed_click_held());
    if (clicks == 0 && !held) return;
    bool ready = game.run.attack_cooldown <= 0.0f;
    uint32_t kills_before = game.run.kills;
    player_attack(game.run, world_view(game.run), game.player, game.run.floor_level);
    if (!ready) return;
    raise_sound_event(kSoundSwing);
    if (game.run.last_attack_result != 0) raise_sound_event(game.run.kills > kills_before ? kSoundKill : kSoundHit);
}

void play(Game& game, const SubStepInput& input, uint32_t clicks, float h) {
    refresh_world(game.run, game.player);
    if (!alive(game)) {
        if (may_act(input) && (input.restart_wanted || newly_down(game, input, kVkR))) {
            reset_level(game.run, game.player);
            capture_if_in_play(game);
        }
        if (!alive(game)) return;
    }
    mouse_look(game.player);
    move_player(game.run, game.player, input.keys, h);
    refresh_world(game.run, game.player);
    attack_if_requested(game, input, clicks);
}

void play_or_shop(Game& game, SubStepInput& input, float h) {
    if (game.flow.menu_screen != kMenuNone || escaped(game)) return;
    uint32_t clicks = input.console_clicks;
    if (may_act(input) && !game.flow.shop_open) clicks += take_swallowed_clicks();
    if (game.flow.shop_open) {
        if (may_act(input)) handle_shop(game, input.shop_pressed);
        return;
    }
    play(game, input, clicks, h);
}

void end_sub_step(Game& game, const SubStepInput& input, float h) {
    for (int code = 0; code < 256; ++code) {
        game.flow.previous_keys[code] = input.keys[code];
        if (input.keys[code]) game.flow.record_counted[code] = 0;
    }
    if (in_play(game) && !quitting()) {
        progression_step(game.run, game.player, h);
        update_creatures(game.run, world_view(game.run), game.player, game.run.floor_level, h);
        if (escaped(game)) save_through_hook(game);
    }
    if (!alive(game) || escaped(game)) release_capture(game);
}

void mark_if_newly_down(Game& game, SubStepInput& input, const BoundKey& bound) {
    if (!newly_down(game, input, bound.code)) return;
    input.pressed |= bound.bit;
    input.shop_pressed |= bound.bit;
}

// Acts on what the sub-step gathered: the menus, then the capture, then the shop or play.
void dispatch(Game& game, SubStepInput& input, float h) {
    if (!input.focused || input.system) {
        release_capture(game);
        play_or_shop(game, input, h);
        return;
    }
    if (!quitting()) {
        for (const BoundKey& bound : kBoundKeys) mark_if_newly_down(game, input, bound);
        for (const BoundKey& alias : kBoundKeyAliases) mark_if_newly_down(game, input, alias);
        if (game.flow.menu_screen != kMenuNone || (input.pressed & kBoundEsc)) {
            handle_menu(game, input.pressed);
            return;
        }
    }
    update_capture(game, input);
    play_or_shop(game, input, h);
}

void run_sub_step(Game& game, float h) {
    SubStepInput input{};
    if (!alive(game)) game.flow.attack_block = true;
    drain_console_records(game, input);
    take_key_snapshot(game, input);
    dispatch(game, input, h);
    end_sub_step(game, input, h);
}

}  // namespace


void game_update(Game& game, float elapsed_seconds) {
    const FrameSnapshot before = take_frame_snapshot(game);
    // Negative or NaN time (a clock that stepped back) counts as no time at all.
    float remaining = elapsed_seconds > 0.0f ? elapsed_seconds : 0.0f;
    if (remaining > kMaxUpdateTime) remaining = kMaxUpdateTime;
    do {
        float h = remaining < kMaxSubStep ? remaining : kMaxSubStep;
        run_sub_step(game, h);
        remaining -= h;
    } while (remaining > 0.0f && !quitting());
    raise_frame_sound_events(game, before, take_frame_snapshot(game));
}
