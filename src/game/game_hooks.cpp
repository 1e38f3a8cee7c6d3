#include "game/game_hooks.h"

GameHooks game_hooks;
