#pragma once
#include <cstdint>

#include "core/world_records.h"

struct RunState;


constexpr uint32_t kHashMulX = 0x9e3779b9u;
constexpr uint32_t kHashMulZ = 0x85ebca6bu;
constexpr uint32_t kHashSaltNs = 0xa511e9b3u;

// One xorshift step (13, 17, 5); stores and returns the new state.
uint32_t next_random(Rng& state);

// Unsigned remainder of one draw: an integer in [0, n). n must be non-zero.
uint32_t random_below(Rng& state, uint32_t n);

// Low 16 bits of a creature_rng draw scaled to [0, 1], both ends included.
float random_unit(RunState& run);

uint32_t hash_mix(uint32_t h);

// Hashes of integer lattice coordinates mixed with the level's world seed; coordinates
// enter through their two's-complement patterns, so negative ones hash like any other.
uint32_t coord_hash(int32_t x, int32_t z, uint32_t world_seed);
// The north/south opening variant used by chunk generation.
uint32_t coord_hash_ns(int32_t x, int32_t z, uint32_t world_seed);

// Smooth noise in [-0.24, 0.24] with lattice points 4 world units apart.
float value_noise(float x, float z, uint32_t world_seed);
