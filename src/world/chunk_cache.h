#pragma once
#include <cstddef>
#include <cstdint>

#include "world/random.h"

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

// The field's cheaper square root: two refinement steps instead of fast_sqrt's three.
float quick_sqrt(float x);

// Chunk and local cell of a world cell: floor division and remainder by 16, also for
// negative cells (arithmetic shift).
constexpr int32_t chunk_of_cell(int32_t cell) { return cell >> 4; }
constexpr int32_t local_of_cell(int32_t cell) { return cell & 15; }

// The only slot chunk (cx, cz) may live in.
constexpr int chunk_slot(int32_t cx, int32_t cz) { return (cz & 7) * 8 + (cx & 7); }

// The chunk (cx, cz) if its slot currently holds it, else null.
const Chunk* find_chunk(const ChunkCache& cache, int32_t cx, int32_t cz);

// Forgets every cached chunk and stores a window that no real position produces, so the
// next stream_world generates the whole window anew.
void empty_stream_window(ChunkCache& cache);

// 0 in the rectangle |x| <= 2.5, 2.5 <= z <= 6.5 around the start, smoothly rising to 1
// four units outside it: keeps the noise out of the start corridor.
float start_mask(float x, float z);

// Brings the cache up to date for a player at (px, pz): drops chunks that left the window
// of min(view_radius, 33) + 5 units, generates the ones that entered (z-major, then x) and
// recomputes the field of every chunk whose 3 x 3 neighbourhood changed. A call whose
// window has not changed returns after four comparisons. Budget: one 33 ms frame.
void stream_world(ChunkCache& cache, float px, float pz, uint32_t view_radius);

// Recomputes the 33 x 33 field samples of one cached chunk from its cells and those of its
// eight neighbours (absent neighbours count as walls).
void compute_chunk_field(const ChunkCache& cache, Chunk& chunk);
