#pragma once
#include "platform/platform.h"

// Calls of the game update that a test replaces. Process lifetime; installed by start-up
// or by a test, read by the main thread; an empty entry skips the step.
// - write_save: unit tests count saves instead of writing files.
// - covers_monitor, toggle_display_mode: the display mode is not part of this build yet;
//   its entries stay empty until then.
struct GameHooks {
    void (*write_save)();  // saves the Settings, the Player and the RunState
    bool (*covers_monitor)(WindowHandle window);  // the window is fullscreen now
    void (*toggle_display_mode)();
};
extern GameHooks game_hooks;
