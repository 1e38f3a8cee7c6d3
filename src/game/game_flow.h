#pragma once
#include <cstdint>

enum MenuScreen : int32_t {
    kMenuNone = 0,  // play or shop
    kMenuMain = 1,
    kMenuSettings = 2,
    kMenuExitConfirm = 3,
    kMenuEraseConfirm = 4,
};

// The screens and input latches of the game flow. Process lifetime, not saved; written by
// the main thread only (start-up and the game update).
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
};

extern GameFlow game_flow;
