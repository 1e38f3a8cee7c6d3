#pragma once
#include <cstdint>

#include "core/records.h"

// Player movement and mouse look, one update sub-step at a time. Stateless beyond the
// Player; main thread only.

constexpr float kLookRadiansPerPixel = 0.0025f;
constexpr float kMaxPitch = 1.2f;
constexpr float kYawWrapBound = 3.1415927f;
constexpr float kYawWrapStep = 6.2831855f;
constexpr float kWalkSpeed = 3.0f;
constexpr float kRunSpeed = 6.0f;
constexpr float kMinKeyDirection = 0.001f;
constexpr float kMaxMovePiece = 0.15f;
constexpr float kHeadroomAboveEye = 0.15f;
constexpr float kCreatureBodyRadius = 0.5f;
constexpr float kBossBodyRadius = 1.5f;

// Turns the view by a cursor offset in screen pixels: yaw to the right for dx > 0,
// pitch down for dy > 0; pitch kept within +-1.2, yaw within +-pi.
void turn_view(Player& player, int32_t dx, int32_t dy);

// One sub-step's turn from the captured cursor's offset since the last one.
void mouse_look(Player& player);

// One sub-step's move over h seconds from the key snapshot (1 = down, indexed by
// virtual-key code): W/S forward and back, A/D strafe, Shift runs.
void move_player(RunState& run, Player& player, const uint8_t keys[256], float h);

// May the player's body stand at this ground point: no creature body, a walkable
// floor and 0.15 m of headroom above the eye within 0.2 m.
bool can_stand_at(const RunState& run, float x, float z);
