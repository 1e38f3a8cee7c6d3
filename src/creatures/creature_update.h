#pragma once
#include "core/records.h"
#include "world/world_queries.h"

// One sub-step of everything in the level but the player: the player's combat timers, the
// boss's appearance, every creature (sight, turning, attacking, walking), the debris, the
// pickups on the floor (collecting them) and spawning. Changes the RunState only; does
// nothing for dt <= 0, after the escape, and (beyond clearing the sword) after death.
void update_creatures(RunState& run, const WorldView& world, const Player& player, float floor_level, float dt);

// One physics step of a flying limb: gravity, wall and floor bounces, the ceiling,
// tumbling; it vanishes kDebrisLifetime seconds after it flew off.
void step_debris(Debris& debris, const WorldView& world, float floor_level, float dt);

constexpr float kDebrisLifetime = 4.5f;
constexpr float kCreatureEyeHeight = 1.25f;
constexpr float kHurtTime = 0.55f;
constexpr uint32_t kBossBlowDamage = 40;
constexpr float kBossRecovery = -2.4f;
constexpr float kPickupDelay = 0.25f;
constexpr uint32_t kPrizeWorth = 600;

// Damage of one blow of a creature of that level: 40 for the boss, (level - 1) / 4 + 4.
uint32_t creature_blow_damage(uint8_t level);
