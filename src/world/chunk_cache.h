#pragma once
#include <cstdint>

#include "core/world_records.h"
#include "world/random.h"

// The field's cheaper square root: two refinement steps instead of fast_sqrt's three.
float quick_sqrt(float x);

// Chunk and local cell of a world cell: floor division and remainder by 16, also for
// negative cells (arithmetic shift).
constexpr int32_t chunk_of_cell(int32_t cell) { return cell >> 4; }
constexpr int32_t local_of_cell(int32_t cell) { return cell & 15; }

// The only slot chunk (cx, cz) may live in.
constexpr int chunk_slot(int32_t cx, int32_t cz) { return (cz & 7) * 8 + (cx & 7); }

// The chunk (cx, cz) if its slot currently holds it, else null. Here, beside the slot
// rule, because the cache's streaming and the field it computes both look chunks up.
inline const Chunk* find_chunk(const ChunkCache& cache, int32_t cx, int32_t cz) {
    const Chunk& chunk = cache.chunks[chunk_slot(cx, cz)];
    return chunk.valid == 1 && chunk.x == cx && chunk.z == cz ? &chunk : nullptr;
}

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
