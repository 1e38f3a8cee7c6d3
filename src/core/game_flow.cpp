/*
 * Defines a GameFlow in static storage; zeroed, it starts at kMenuNone.
 */
#include "core/game_flow.h"

GameFlow game_flow;
