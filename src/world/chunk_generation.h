#pragma once
#include <cstdint>

#include "world/chunk_cache.h"

// Cell values written by the generator.
constexpr uint8_t kCellWall = 0;
constexpr uint8_t kCellOpen = 3;  // room, passage, opening, start pocket: ceiling 3 up

// Raises every cell of [x0, x1) x [z0, z1), clipped to the chunk, to at least value.
void fill_cells_max(Chunk& chunk, int x0, int z0, int x1, int z1, uint8_t value);

// Opens the rectangle spanning the interiors of rooms a and b (0..15) with value 3.
void connect_rooms(Chunk& chunk, int a, int b);

// Fills chunk (cx, cz): maze, loops, halls, edge openings and, for chunks (0, 0) and
// (-1, 0), the start pocket. Draws 35 to 37 values from cache.world_rng; the draw order is
// the format of the world. Counts the chunk in cache.generated_count.
void generate_chunk(ChunkCache& cache, Chunk& chunk, int32_t cx, int32_t cz);
