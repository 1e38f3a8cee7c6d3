#pragma once
#include <cstdint>

enum MenuScreen : int32_t {
    kMenuNone = 0,  // play or shop
    kMenuMain = 1,
    kMenuSettings = 2,
    kMenuExitConfirm = 3,
    kMenuEraseConfirm = 4,
};

// The rows of the menu screens, top to bottom.
enum MainMenuRow : int32_t {
    kRowContinue = 0,  // offered only with a saved game
    kRowNewGame = 1,
    kRowSettings = 2,
    kRowExit = 3,
};
enum SettingsRow : int32_t {
    kRowMusic = 0,
    kRowSound = 1,
    kRowDisplay = 2,
    kRowBack = 3,
};
enum ConfirmRow : int32_t {
    kRowYes = 0,
    kRowNo = 1,
};

enum KeptSaveNotice : uint8_t {
    kKeptSaveNoticeNone = 0,
    kKeptSaveNoticeWaiting = 1,  // set by the save; the main menu has not been on screen since
    kKeptSaveNoticeShown = 2,    // the main menu shows it; leaving the main menu ends it
    kKeptSaveNoticeUpcoming = 3,  // set by the load: the first save will keep it; the main menu says so
};

// The screens and input latches of the game flow, and the words the HUD shows about the
// last save and the last damage (Game::flow). Not saved; written through the game it
// belongs to (start-up, the game update, the save and the frame loop).
struct GameFlow {
    int32_t menu_screen;  // MenuScreen
    int32_t menu_cursor;
    bool has_save;
    bool shop_open;
    int32_t shop_cursor;  // 0..3
    bool tab_latch;
    bool attack_block;
    bool console_left_down;
    uint8_t previous_keys[256];  // 1 = down in the previous sub-step's snapshot
    // 1 = a console key record counted this key's press and no snapshot has seen the key
    // down since: that snapshot edge is the same press and must not count again.
    uint8_t record_counted[256];
    bool save_failed;            // the last save did not replace the file; the menus say so
    // A save file that could not be loaded is kept under kept_save_name before the first
    // save over it; the main menu says so until then, and once after (KeptSaveNotice).
    uint8_t kept_save_notice;
    char kept_save_name[32];
    uint32_t last_damage_taken;  // health lost in the latest frame in which it fell (the HUD)
    float step_distance;         // metres walked since the last footstep sound
};

// The rows the current menu screen offers, [first, count): the menus' input and their
// drawing both go by it. None outside the menus.
struct MenuRows {
    int32_t first;
    int32_t count;
};
inline MenuRows menu_rows(const GameFlow& flow) {
    switch (flow.menu_screen) {
        case kMenuMain: return {flow.has_save ? kRowContinue : kRowNewGame, 4};
        case kMenuSettings: return {0, 4};
        case kMenuExitConfirm:
        case kMenuEraseConfirm: return {0, 2};
        default: return {0, 0};
    }
}
