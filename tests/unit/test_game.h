#pragma once
// A game of a test's own: zero as in a fresh process, on the heap because the run is
// large. Fixtures inherit it; a plain test declares one.
#include <memory>

#include "core/game.h"

struct TestGame {
    std::unique_ptr<Game> owned_game{std::make_unique<Game>()};
    Game& game{*owned_game};
};
