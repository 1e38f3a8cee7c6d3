#pragma once
#include <cstddef>
#include <cstdint>

#include "core/limb.h"
#include "core/vec3.h"

// A skeleton or the boss. Lives in the RunState's creature table, saved byte for byte.
struct Creature {
    Vec3 pos;            // x, z on the ground; y the height of the feet
    float yaw;           // facing; forward is (sin yaw, cos yaw) in (x, z)
    float walk_phase;    // walk cycle phase, radians
    float wander_timer;  // seconds until the next random turn
    float hit_flash;     // seconds of hit flash left
    float attack_timer;  // 0 idle, 1.4 counting down while striking, boss recovery from -2.4
    uint32_t limb_mask;  // bit i set while limb i is attached
    uint16_t hp;
    uint8_t active;
    uint8_t level;       // 1..101 ordinary, kBossLevel the boss, 0 unused this level
};

// A limb knocked off a creature, flying until it has aged kDebrisLifetime seconds.
struct Debris {
    Limb limb;
    Vec3 velocity;
    float age;
    float spin;  // radians per second about the z axis
    uint8_t active;
    uint8_t reserved[3];
};

constexpr int kCreatureSlots = 13;
constexpr int kOrdinaryCreatureSlots = 12;
constexpr int kBossSlot = 12;
constexpr uint8_t kBossLevel = 102;
constexpr uint32_t kWholeLimbMask = 0x1FFFFFu;
constexpr int kDebrisSlots = 80;

static_assert(sizeof(Creature) == 40);
static_assert(offsetof(Creature, pos) == 0 && offsetof(Creature, yaw) == 12);
static_assert(offsetof(Creature, walk_phase) == 16 && offsetof(Creature, wander_timer) == 20);
static_assert(offsetof(Creature, hit_flash) == 24 && offsetof(Creature, attack_timer) == 28);
static_assert(offsetof(Creature, limb_mask) == 32 && offsetof(Creature, hp) == 36);
static_assert(offsetof(Creature, active) == 38 && offsetof(Creature, level) == 39);

static_assert(sizeof(Debris) == 56);
static_assert(offsetof(Debris, limb) == 0 && offsetof(Debris, velocity) == 32);
static_assert(offsetof(Debris, age) == 44 && offsetof(Debris, spin) == 48);
static_assert(offsetof(Debris, active) == 52);
