#pragma once
#include "core/records.h"

// The key hunt and the ring gates.

// Line of sight from the player's eye to (x, floor_level + 1.2, z).
bool visible_from_eye(const RunState& run, const Player& player, float x, float z);

// Is the player within 2.5 m of the current ring and able to see a point on it.
bool at_ring_gate(const RunState& run, const Player& player);

// One sub-step (h seconds) of the hunt and the gate. The game update calls it at the end
// of every sub-step of play only (shop closed, no menu, no quit, run not escaped); it does
// nothing once the third ring is open, for h <= 0, or while the player is dead.
void progression_step(RunState& run, const Player& player, float h);
