/*
 * Defines the one shared flow state, zero-initialized before start-up code runs.
 */
#include "game/game_flow.h"

GameFlow game_flow;
