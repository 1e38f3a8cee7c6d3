#pragma once
#include "core/game.h"
#include "platform/platform.h"

// Calls of the game update that a test replaces. Process lifetime; installed by start-up
// or by a test, read by the main thread; an empty entry skips the step.
// - write_save: unit tests count saves instead of writing files.
struct GameHooks {
    void (*write_save)(Game& game);  // saves the Settings, the Player and the RunState
};
extern GameHooks game_hooks;
