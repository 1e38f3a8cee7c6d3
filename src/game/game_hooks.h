#pragma once
#include "core/game.h"
#include "platform/platform.h"

// Calls of the game update that a test replaces. Installed by start-up, a replay or a
// test, read by the main thread; an empty entry skips the step.
// - write_save: unit tests count saves instead of writing files.
struct GameHooks {
    void (*write_save)(Game& game);  // saves the Settings, the Player and the RunState
};

// The hooks the update calls from now on (none until installed). Main thread.
void install_game_hooks(const GameHooks& hooks);
const GameHooks& installed_game_hooks();
