#pragma once
#include <cstdint>

// The sounds that follow from comparing the state before and after a frame's update:
// footsteps while walking, pickups and damage taken.

constexpr float kFootstepDistance = 1.4f;  // metres walked per footstep sound
constexpr float kTeleportDistance = 1.0f;  // a jump this long in one frame is no walk

// Frame-loop values. Process lifetime (not saved); main thread only.
struct FrameSoundState {
    float step_distance;         // metres walked since the last footstep sound
    uint32_t last_damage_taken;  // health lost in the latest frame in which it fell (HUD)
};
extern FrameSoundState frame_sound_state;

// What a frame's update is measured against.
struct FrameWatch {
    float x;
    float z;
    uint32_t coins;
    uint8_t keys_found;
    uint8_t health;
};

FrameWatch watch_before_update();
// Raises kSoundStep, kSoundCoin and kSoundHit from what the update changed.
void raise_frame_sounds(const FrameWatch& before);
