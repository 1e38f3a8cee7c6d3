#pragma once
// Hand-made ground for the creature tests: open floor (openness 3) under a flat ceiling
// around a point, so that sight, reach and spawning depend only on distances and facing;
// walls are boxes of solid samples. Works on a test's own run (a TestGame's: too large for
// a stack).
#include <cstring>

#include "core/records.h"
#include "creatures/creature_table.h"
#include "world/chunk_cache.h"
#include "world/world_queries.h"
#include "test_game.h"

namespace arena {

constexpr float kEye = 1.65f;

inline int32_t chunk_of(float v) { return static_cast<int32_t>(v >= 0.0f ? v / 16.0f : v / 16.0f - 1.0f); }

// The run zeroed (full health), its world open ground within three chunks of (x, z).
inline RunState& open_ground_around(RunState& run, float x, float z, float ceiling = 5.0f) {
    std::memset(static_cast<void*>(&run), 0, sizeof run);
    run.health = 100;
    run.creature_rng = 12345;
    run.spawn_timer = 10.0f;
    int32_t cx = chunk_of(x);
    int32_t cz = chunk_of(z);
    for (int32_t j = cz - 3; j <= cz + 3; ++j) {
        for (int32_t i = cx - 3; i <= cx + 3; ++i) {
            Chunk& chunk = run.world.chunks[chunk_slot(i, j)];
            chunk.x = i;
            chunk.z = j;
            chunk.valid = 1;
            for (FieldSample& s : chunk.samples) s = {3.0f, ceiling};
        }
    }
    return run;
}

// Solid samples over the box [x0, x1] x [z0, z1] (a wall).
inline void wall(RunState& run, float x0, float x1, float z0, float z1) {
    for (Chunk& chunk : run.world.chunks) {
        if (!chunk.valid) continue;
        for (int gz = 0; gz < kSampleSide; ++gz) {
            for (int gx = 0; gx < kSampleSide; ++gx) {
                float x = static_cast<float>(chunk.x) * 16.0f + static_cast<float>(gx) * 0.5f;
                float z = static_cast<float>(chunk.z) * 16.0f + static_cast<float>(gz) * 0.5f;
                if (x >= x0 && x <= x1 && z >= z0 && z <= z1) chunk.samples[gz * kSampleSide + gx].openness = -4.0f;
            }
        }
    }
}

inline Player player_at(float x, float z, float yaw = 0.0f, float pitch = 0.0f) { return {{x, kEye, z}, yaw, pitch}; }

inline Creature& creature_at(RunState& run, int slot, float x, float z, uint8_t level, float yaw = 0.0f) {
    Creature& c = run.creatures[slot];
    c = {};
    c.pos = {x, 0.0f, z};
    c.yaw = yaw;
    c.wander_timer = 5.0f;
    c.limb_mask = kWholeLimbMask;
    c.active = 1;
    c.level = level;
    c.hp = static_cast<uint16_t>(creature_max_hp(level));
    return c;
}

}  // namespace arena
