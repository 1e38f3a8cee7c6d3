#pragma once
#include <cstdint>

#include "core/records.h"
#include "world/world_queries.h"

// The creature table of the RunState: hit points, placing, spawning and despawning.

constexpr float kSpawnInterval = 0.8f;
constexpr int kSpawnAttempts = 12;
constexpr float kSpawnMinDistance = 4.0f;
constexpr float kSpawnDistanceRange = 18.0f;  // spawn points 4 to 22 units from the player
constexpr float kSpawnSpacingSq = 12.25f;     // 3.5 units from any active creature
constexpr float kBossNeighbourhoodSq = 625.0f;
constexpr float kMaxLevelDistance = 1000.0f;  // level 101 from here on; the boss appears here
constexpr float kBossPushDistance = 14.0f;
constexpr float kDespawnDistanceSq = 650.25f;  // 25.5 units
constexpr uint32_t kBossMaxHp = 2000;

// 2000 for the boss; level + 9 + (level - 1)^2 / 32 for 1..101; 10 for anything else.
uint32_t creature_max_hp(uint8_t level);

// A whole creature of that level in the slot; two creature_rng draws (walk phase, wander).
void place_creature(RunState& run, int slot, float x, float z, float y, float yaw, uint8_t level);

// Up to twelve attempts to place an ordinary creature 4 to 22 units from the player, out
// of sight and 3.5 units from any other; its level grows with the distance from the start
// (101 near a living boss). False when the table is full or every attempt failed.
bool try_spawn_creature(RunState& run, const WorldView& world, const Player& player, float floor_level);

// The level of an ordinary creature spawned at a point: trunc(distance from the start / 10)
// + 1, and 101 from 1000 units on or within 25 units of a living boss.
uint8_t creature_level_at(const RunState& run, float x, float z);

// May a creature appear at the point: free for its body, 3.5 units from every active
// creature (the boss too) and out of the player's sight.
bool spawn_point_allowed(const RunState& run, const WorldView& world, const Player& player, float x, float z,
                         float floor_level);

// Places the boss once per level, 14 units beyond a player who stands 1000 units out.
void try_spawn_boss(RunState& run, const WorldView& world, const Player& player, float floor_level);

// A creature read from a save file may hold any bytes: false when a field the updates and
// the pose compute with is NaN or infinite (such a creature can never move or be hit sensibly).
bool creature_is_sound(const Creature& creature);

// Is the creature an ordinary one far enough from the player to vanish.
bool should_despawn(int slot, float distance_sq);
