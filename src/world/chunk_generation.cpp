#include "world/chunk_generation.h"

#include <algorithm>

#include "world/random.h"

namespace {

constexpr int kRoomCount = 16;

int room_corner_x(int room) { return 4 * (room & 3) + 1; }
int room_corner_z(int room) { return 4 * (room >> 2) + 1; }

void open_room_interior(Chunk& chunk, int room) {
    int x = room_corner_x(room);
    int z = room_corner_z(room);
    fill_cells_max(chunk, x, z, x + 2, z + 2, kCellOpen);
}

// Unvisited neighbours of a room in the order left, right, up, down.
int unvisited_neighbours(int room, const bool* visited, int* out) {
    int count = 0;
    int column = room & 3;
    int row = room >> 2;
    if (column > 0 && !visited[room - 1]) out[count++] = room - 1;
    if (column < 3 && !visited[room + 1]) out[count++] = room + 1;
    if (row > 0 && !visited[room - 4]) out[count++] = room - 4;
    if (row < 3 && !visited[room + 4]) out[count++] = room + 4;
    return count;
}

// Randomised depth-first search over the 16 rooms: one draw for the start, one per push.
void carve_maze(Rng& rng, Chunk& chunk) {
    bool visited[kRoomCount] = {};
    int stack[kRoomCount];
    int depth = 0;
    int start = static_cast<int>(next_random(rng) & 15u);
    visited[start] = true;
    stack[depth++] = start;
    while (depth > 0) {
        int room = stack[depth - 1];
        open_room_interior(chunk, room);
        int candidates[4];
        int count = unvisited_neighbours(room, visited, candidates);
        if (count == 0) {
            --depth;
            continue;
        }
        int next = candidates[next_random(rng) % static_cast<uint32_t>(count)];
        connect_rooms(chunk, room, next);
        visited[next] = true;
        stack[depth++] = next;
    }
}

// Extra passages: right with probability 1/8 (bits 0..2), down with 1/8 (bits 3..5).
void add_loops(Rng& rng, Chunk& chunk) {
    for (int room = 0; room < kRoomCount; ++room) {
        uint32_t v = next_random(rng);
        if ((v & 7u) == 0 && (room & 3) != 3) connect_rooms(chunk, room, room + 1);
        if ((v & 0x38u) == 0 && room < 12) connect_rooms(chunk, room, room + 4);
    }
}

// One oval hall centred on a room block, read from the bit fields of one draw.
void carve_hall(Chunk& chunk, uint32_t f) {
    int bx = static_cast<int>(f & 3u) * 4;
    int bz = static_cast<int>((f >> 2) & 3u) * 4;
    int sx = static_cast<int>((f >> 4) & 3u) + 4;
    int sz = static_cast<int>((f >> 6) & 3u) + 4;
    float rx = static_cast<float>(sx) / 2.0f;
    float rz = static_cast<float>(sz) / 2.0f;
    uint8_t height = static_cast<uint8_t>((f >> 8) % 3u + 4u);
    int centre_x = bx + 2;
    int centre_z = bz + 2;
    // The outermost ring of cells (local 0 and 15) is never touched.
    int x_begin = std::max(1, centre_x - sx / 2);
    int x_end = std::min(15, centre_x + sx - sx / 2);
    int z_begin = std::max(1, centre_z - sz / 2);
    int z_end = std::min(15, centre_z + sz - sz / 2);
    for (int z = z_begin; z < z_end; ++z) {
        for (int x = x_begin; x < x_end; ++x) {
            float u = (static_cast<float>(x) + 0.5f - static_cast<float>(centre_x)) / rx;
            float v = (static_cast<float>(z) + 0.5f - static_cast<float>(centre_z)) / rz;
            if (u * u + v * v <= 1.0f) fill_cells_max(chunk, x, z, x + 1, z + 1, height);
        }
    }
}

void carve_halls(Rng& rng, Chunk& chunk) {
    uint32_t hall_count = next_random(rng) % 3u + 2u;
    for (uint32_t i = 0; i < hall_count; ++i) carve_hall(chunk, next_random(rng));
}

// Wrap-around neighbour coordinate: the hash is defined on two's-complement patterns.
int32_t next_coordinate(int32_t c) { return static_cast<int32_t>(static_cast<uint32_t>(c) + 1u); }

// One two-cell opening per edge at rows/columns fixed by the hash of the edge, so the
// openings of neighbouring chunks meet whatever the world_rng did.
void open_edges(Chunk& chunk, int32_t cx, int32_t cz, uint32_t seed) {
    int west = static_cast<int>(coord_hash(cx, cz, seed) & 3u) * 4;
    fill_cells_max(chunk, 0, west + 1, 3, west + 3, kCellOpen);
    int east = static_cast<int>(coord_hash(next_coordinate(cx), cz, seed) & 3u) * 4;
    fill_cells_max(chunk, 13, east + 1, 16, east + 3, kCellOpen);
    int north = static_cast<int>(coord_hash_ns(cx, cz, seed) & 3u) * 4;
    fill_cells_max(chunk, north + 1, 0, north + 3, 3, kCellOpen);
    int south = static_cast<int>(coord_hash_ns(cx, next_coordinate(cz), seed) & 3u) * 4;
    fill_cells_max(chunk, south + 1, 13, south + 3, 16, kCellOpen);
}

// Writes one world cell of the start pocket if it lies in this chunk.
void set_world_cell(Chunk& chunk, int world_x, int world_z, uint8_t value) {
    int lx = world_x - chunk.x * kChunkCells;
    int lz = world_z - chunk.z * kChunkCells;
    if (lx < 0 || lx >= kChunkCells || lz < 0 || lz >= kChunkCells) return;
    chunk.cells[lz * kChunkCells + lx] = value;
}

void raise_world_cells(Chunk& chunk, int x0, int z0, int x1, int z1) {
    int ox = chunk.x * kChunkCells;
    int oz = chunk.z * kChunkCells;
    fill_cells_max(chunk, x0 - ox, z0 - oz, x1 - ox, z1 - oz, kCellOpen);
}

// The fixed dead-end corridor around the start point, closed behind and at its sides,
// opening into a cross passage. Only chunks (0, 0) and (-1, 0) call this.
void carve_start_pocket(Chunk& chunk) {
    raise_world_cells(chunk, -1, 3, 1, 7);
    raise_world_cells(chunk, -3, 5, 3, 7);
    for (int z = 3; z <= 4; ++z) {
        set_world_cell(chunk, 0, z, kCellOpen);
        set_world_cell(chunk, -1, z, kCellOpen);
        set_world_cell(chunk, 1, z, kCellWall);
        set_world_cell(chunk, -2, z, kCellWall);
    }
    set_world_cell(chunk, 0, 2, kCellWall);
    set_world_cell(chunk, -1, 2, kCellWall);
}

}  // namespace

void fill_cells_max(Chunk& chunk, int x0, int z0, int x1, int z1, uint8_t value) {
    int xa = std::max(x0, 0);
    int xb = std::min(x1, kChunkCells);
    int za = std::max(z0, 0);
    int zb = std::min(z1, kChunkCells);
    for (int z = za; z < zb; ++z) {
        for (int x = xa; x < xb; ++x) {
            uint8_t& cell = chunk.cells[z * kChunkCells + x];
            cell = std::max(cell, value);
        }
    }
}

void connect_rooms(Chunk& chunk, int a, int b) {
    int ax = room_corner_x(a);
    int az = room_corner_z(a);
    int bx = room_corner_x(b);
    int bz = room_corner_z(b);
    fill_cells_max(chunk, std::min(ax, bx), std::min(az, bz), std::max(ax, bx) + 2, std::max(az, bz) + 2,
                   kCellOpen);
}

void generate_chunk(ChunkCache& cache, Chunk& chunk, int32_t cx, int32_t cz) {
    for (uint8_t& cell : chunk.cells) cell = kCellWall;
    for (uint8_t& byte : chunk.reserved) byte = 0;  // saved with the cache: always zero
    chunk.x = cx;
    chunk.z = cz;
    chunk.valid = 1;
    carve_maze(cache.world_rng, chunk);
    add_loops(cache.world_rng, chunk);
    carve_halls(cache.world_rng, chunk);
    open_edges(chunk, cx, cz, cache.world_seed);
    if (cz == 0 && (cx == 0 || cx == -1)) carve_start_pocket(chunk);
    cache.generated_count += 1;
}
