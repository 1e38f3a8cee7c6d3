#pragma once
#include "core/game.h"

// Each probe command lives in its own file and registers itself with a static
// ProbeCommand object:
//   static const ProbeCommand kWorld{"world", "world", run_world_command};
// The handler receives the arguments after the command word and returns the exit code.
using ProbeHandler = int (*)(int argc, char** argv);

struct ProbeCommand {
    ProbeCommand(const char* name, const char* usage, ProbeHandler handler);
};

// The probe's one game, as the shell owns the game's: every command works on it.
Game& probe_game();
