#pragma once
#include <cstdint>

#include "core/records.h"
#include "world/world_queries.h"

constexpr float kAttackReach = 2.35f;
constexpr float kAimConeCos = 0.55f;
constexpr float kCreatureTargetHeight = 1.25f;
constexpr float kAttackCooldown = 0.34f;
constexpr float kHitFlashTime = 0.16f;
constexpr float kHitNumberTime = 0.55f;
constexpr float kCoinCircleRadius = 0.26f;
constexpr float kDropHeight = 0.35f;
constexpr uint32_t kCriticalBit = 0x80000000u;

// The order in which a falling creature loses its limbs; the striking right arm goes last.
constexpr int kKnockOffOrder[21] = {10, 11, 3, 9, 16, 17, 6, 0, 1, 2, 4, 5, 7, 8, 12, 13, 14, 15, 18, 19, 20};
constexpr uint32_t kFirstKnockOffMask = 0xC08u;     // limbs 3, 10, 11
constexpr uint32_t kSecondKnockOffMask = 0x30E48u;  // and limbs 6, 9, 16, 17

// One sword swing from the player's eye: hits the nearest creature in the aim cone within
// reach and in sight (the lower slot on a tie), with a critical roll from creature_rng;
// knocks limbs off as its hit points fall and drops coins (or the boss's prize) on a kill.
// Swings only while alive, not escaped and with the sword ready (attack_cooldown <= 0).
// Returns the slot hit plus 1, or 0 for a miss or no swing.
uint32_t player_attack(RunState& run, const WorldView& world, const Player& player, float floor_level);
