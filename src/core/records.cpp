/*
 * Defines a player and a run, both zeroed before main runs.
 */
#include "core/records.h"

Player current_player;
RunState current_run;
