#pragma once
#include <cstddef>
#include <cstdint>

// The generated world's records, part of the saved RunState: the world generator's state,
// the cached maze chunks and their field. The functions over them live in world/.

// A 32-bit xorshift generator state. 0 is a fixed point, so every seed is non-zero.
using Rng = uint32_t;

constexpr float kStartX = 0.0f;
constexpr float kStartZ = 3.5f;
constexpr int kChunkCells = 16;
constexpr int kCacheSlots = 64;
constexpr int kSampleSide = 33;

// The smooth world field at one half-unit lattice point.
struct FieldSample {
    float openness;  // about the distance to the nearest wall; <= 0 inside walls
    float ceiling;   // ceiling height above the floor level
};

// One 16 x 16 maze chunk with its sampled field (far edges included).
struct Chunk {
    int32_t x;
    int32_t z;
    uint8_t valid;
    uint8_t cells[kChunkCells * kChunkCells];  // index z * 16 + x
    uint8_t reserved[3];
    FieldSample samples[kSampleSide * kSampleSide];  // index gz * 33 + gx
};

// The generated world around the player; part of the saved RunState.
struct ChunkCache {
    Rng world_rng;
    uint32_t world_seed;
    uint32_t generated_count;
    int32_t window_x0;
    int32_t window_x1;
    int32_t window_z0;
    int32_t window_z1;
    Chunk chunks[kCacheSlots];
};

static_assert(sizeof(FieldSample) == 8);
static_assert(offsetof(FieldSample, ceiling) == 4);
static_assert(sizeof(Chunk) == 8980);
static_assert(offsetof(Chunk, z) == 4 && offsetof(Chunk, valid) == 8 && offsetof(Chunk, cells) == 9);
static_assert(offsetof(Chunk, reserved) == 265 && offsetof(Chunk, samples) == 268);
static_assert(sizeof(ChunkCache) == 574748);
static_assert(offsetof(ChunkCache, world_seed) == 4 && offsetof(ChunkCache, generated_count) == 8);
static_assert(offsetof(ChunkCache, window_x0) == 12 && offsetof(ChunkCache, window_x1) == 16);
static_assert(offsetof(ChunkCache, window_z0) == 20 && offsetof(ChunkCache, window_z1) == 24);
static_assert(offsetof(ChunkCache, chunks) == 28);
