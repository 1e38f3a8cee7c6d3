#pragma once
#include "core/game_flow.h"
#include "core/records.h"
#include "core/settings.h"

// Everything the game update changes: the settings, the player's body, the run with its
// creatures, and the screens and input latches of the game flow. One per process, owned
// by the shell and handed down by reference: the update and the save's loader change it,
// the render and the save's writer read it, a test builds its own. Main thread only; the
// words other threads share (quit, clicks, sounds, volume) are atomics of their own.
struct Game {
    Settings settings;
    Player player;
    RunState run;
    GameFlow flow;
};

// The run is being played: no menu screen, no shop, not escaped. Creatures and
// progression run only then; death is part of play.
inline bool in_play(const Game& game) {
    return game.flow.menu_screen == kMenuNone && !game.flow.shop_open && game.run.escaped == 0;
}
