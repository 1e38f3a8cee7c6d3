/*
 * Defines the global player and run, which last the whole process.
 */
#include "game/records.h"

Player current_player;
RunState current_run;
