/*
 * Holds one hook table for the process; installing overwrites every entry.
 */
#include "game/game_hooks.h"

namespace {
GameHooks game_hooks;  // process lifetime
}  // namespace

void install_game_hooks(const GameHooks& hooks) { game_hooks = hooks; }
const GameHooks& installed_game_hooks() { return game_hooks; }
