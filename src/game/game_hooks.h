#pragma once
#include <cstdint>

#include "platform/platform.h"

// Where the game update hands over to subsystems that arrive on their own: the save
// file, the audio volume word, the sword attack, the creatures, the shop's prices and
// the display mode. Each is installed by the subsystem's start-up (or by a test); an
// empty entry means the subsystem is not part of this build and its step is skipped.
// Process lifetime; written during start-up only, read by the main thread.
struct GameHooks {
    void (*write_save)();                  // saves the Settings, the Player and the RunState
    void (*apply_audio_volume)();          // Settings -> volume word of the audio thread
    void (*player_attack)();               // one attack request of the sword
    void (*update_creatures)(float h);     // moves creatures, hurts the player, collects pickups
    uint32_t (*upgrade_price)(int32_t row);  // price of the row's next level, 0 at its highest
    bool (*covers_monitor)(WindowHandle window);  // the window is fullscreen now
    void (*toggle_display_mode)();
};
extern GameHooks game_hooks;
