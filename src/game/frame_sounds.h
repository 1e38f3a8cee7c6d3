#pragma once
#include <cstdint>

#include "core/game.h"

// The sounds that follow from what a frame's update did to the run rather than from one
// action of its own: footsteps from the distance walked, the pickup chime when coins or
// keys grew, the blow when health fell. The update compares the run before and after its
// sub-steps and raises them here; the swing, hit, kill and purchase sounds are raised
// where those happen.

constexpr float kFootstepSpacing = 1.4f;

// What the comparison reads from before and after one frame's update.
struct FrameSnapshot {
    float x;
    float z;
    uint32_t coins;
    uint8_t keys_found;
    uint8_t health;
};

FrameSnapshot take_frame_snapshot(const Game& game);

// Raises the footstep, pickup and blow sounds that follow from before and after, and
// writes the damage taken for the HUD (flow.last_damage_taken).
void raise_frame_sound_events(Game& game, const FrameSnapshot& before, const FrameSnapshot& after);
