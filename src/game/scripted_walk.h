#pragma once
#include "core/records.h"

// A fixed walk through a new game's maze: W held, the view turning right and left in
// turns. The same every run, for measuring and checking the frames a walk produces.
constexpr float kScriptedWalkStepSeconds = 1.0f / 30.0f;

// Advances the walk by one frame (frame counts from 1; frame 0 is the new game's view).
void scripted_walk_step(RunState& run, Player& player, int frame);
