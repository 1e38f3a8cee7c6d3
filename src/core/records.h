#pragma once
#include <cstddef>
#include <cstdint>

#include "core/creature.h"
#include "core/vec3.h"
#include "core/world_records.h"

// How far above the floor the player's eyes are.
constexpr float kEyeHeight = 1.65f;

// The player's body (Game::player); saved byte for byte.
struct Player {
    Vec3 pos;     // eye position: y is floor_level + kEyeHeight
    float yaw;    // [-pi, pi], 0 faces +z
    float pitch;  // [-1.2, 1.2], positive looks up
};

// A coin on the floor, the boss's prize or the current ring's key.
struct Pickup {
    float x;
    float y;
    float z;
    float age;
    uint8_t present;
    uint8_t value;
    uint8_t reserved[2];
};

constexpr int kPickupSlots = 73;
constexpr int kPrizeSlot = 72;
constexpr int kUpgradeCount = 4;

// Everything of the current run (Game::run); rebuilt by new_game / reset_level, and saved
// to disk byte for byte, so every offset below is part of the save file format.
struct RunState {
    Creature creatures[kCreatureSlots];
    Debris debris[kDebrisSlots];
    Pickup pickups[kPickupSlots];
    Rng creature_rng;
    uint32_t coins;
    uint32_t kills;
    uint32_t last_hit;  // damage in the low 31 bits, bit 31 when critical
    float attack_cooldown;
    float spawn_timer;
    float hit_number_timer;
    float hurt_timer;
    uint8_t last_attack_result;  // 0 miss, 1 hit, 2 critical
    uint8_t health;              // 0..100, 0 is dead
    uint8_t upgrade_levels[kUpgradeCount];
    uint8_t escaped;
    uint8_t reserved_6499;
    uint32_t view_radius;
    float floor_level;
    ChunkCache world;
    float ring_radius;
    float gate_opening;
    Pickup key;
    float gate_timer;
    float key_cooldown;
    uint8_t reserved_581292[20];
    Rng key_rng;
    uint8_t stage;
    uint8_t keys_found;
    uint8_t keys_active;
    uint8_t reserved_581319;
};

static_assert(sizeof(Player) == 20);
static_assert(offsetof(Player, yaw) == 12 && offsetof(Player, pitch) == 16);
static_assert(sizeof(Pickup) == 20);
static_assert(offsetof(Pickup, age) == 12 && offsetof(Pickup, present) == 16 && offsetof(Pickup, value) == 17);

static_assert(sizeof(RunState) == 581320);
static_assert(offsetof(RunState, creatures) == 0);
static_assert(offsetof(RunState, debris) == 520);
static_assert(offsetof(RunState, pickups) == 5000);
static_assert(offsetof(RunState, creature_rng) == 6460);
static_assert(offsetof(RunState, coins) == 6464);
static_assert(offsetof(RunState, kills) == 6468);
static_assert(offsetof(RunState, last_hit) == 6472);
static_assert(offsetof(RunState, attack_cooldown) == 6476);
static_assert(offsetof(RunState, spawn_timer) == 6480);
static_assert(offsetof(RunState, hit_number_timer) == 6484);
static_assert(offsetof(RunState, hurt_timer) == 6488);
static_assert(offsetof(RunState, last_attack_result) == 6492);
static_assert(offsetof(RunState, health) == 6493);
static_assert(offsetof(RunState, upgrade_levels) == 6494);
static_assert(offsetof(RunState, escaped) == 6498);
static_assert(offsetof(RunState, reserved_6499) == 6499);
static_assert(offsetof(RunState, view_radius) == 6500);
static_assert(offsetof(RunState, floor_level) == 6504);
static_assert(offsetof(RunState, world) == 6508);
static_assert(offsetof(RunState, ring_radius) == 581256);
static_assert(offsetof(RunState, gate_opening) == 581260);
static_assert(offsetof(RunState, key) == 581264);
static_assert(offsetof(RunState, gate_timer) == 581284);
static_assert(offsetof(RunState, key_cooldown) == 581288);
static_assert(offsetof(RunState, reserved_581292) == 581292);
static_assert(offsetof(RunState, key_rng) == 581312);
static_assert(offsetof(RunState, stage) == 581316);
static_assert(offsetof(RunState, keys_found) == 581317);
static_assert(offsetof(RunState, keys_active) == 581318);
static_assert(offsetof(RunState, reserved_581319) == 581319);
