// The cache of 64 chunks around the player and the streaming of its window.
#include "world/chunk_cache.h"

#include <algorithm>

#include "core/scalar_math.h"
#include "world/chunk_generation.h"

namespace {

constexpr uint32_t kMaxStreamRadius = 33;
constexpr uint32_t kStreamMargin = 5;

struct ChunkWindow {
    int32_t x0;
    int32_t x1;
    int32_t z0;
    int32_t z1;
};

ChunkWindow window_around(float px, float pz, uint32_t view_radius) {
    float r = static_cast<float>(std::min(view_radius, kMaxStreamRadius) + kStreamMargin);
    return {floor_to_int(px - r) >> 4, floor_to_int(px + r) >> 4, floor_to_int(pz - r) >> 4,
            floor_to_int(pz + r) >> 4};
}

bool window_contains(const ChunkWindow& w, int32_t cx, int32_t cz) {
    return cx >= w.x0 && cx <= w.x1 && cz >= w.z0 && cz <= w.z1;
}

// The chunks that left or entered the cache during one window change. A chunk's samples
// depend only on its own cells and its eight neighbours, so only chunks next to one of
// these (or one of these themselves) need their field recomputed.
struct ChangedChunks {
    int32_t x[2 * kCacheSlots];
    int32_t z[2 * kCacheSlots];
    bool fresh[kCacheSlots];  // slot generated during this change
    int count;
};

void note_change(ChangedChunks& changed, int32_t cx, int32_t cz) {
    changed.x[changed.count] = cx;
    changed.z[changed.count] = cz;
    ++changed.count;
}

void drop_chunks_outside(ChunkCache& cache, const ChunkWindow& w, ChangedChunks& changed) {
    for (Chunk& chunk : cache.chunks) {
        if (chunk.valid && !window_contains(w, chunk.x, chunk.z)) {
            chunk.valid = 0;
            note_change(changed, chunk.x, chunk.z);
        }
    }
}

// The window spans at most six chunks per axis, so no two of its chunks share a slot.
void generate_missing_chunks(ChunkCache& cache, const ChunkWindow& w, ChangedChunks& changed) {
    for (int32_t cz = w.z0; cz <= w.z1; ++cz) {
        for (int32_t cx = w.x0; cx <= w.x1; ++cx) {
            if (find_chunk(cache, cx, cz) != nullptr) continue;
            int slot = chunk_slot(cx, cz);
            generate_chunk(cache, cache.chunks[slot], cx, cz);
            changed.fresh[slot] = true;
            note_change(changed, cx, cz);
        }
    }
}

bool next_to_change(const ChangedChunks& changed, const Chunk& chunk) {
    for (int i = 0; i < changed.count; ++i) {
        int64_t dx = static_cast<int64_t>(changed.x[i]) - chunk.x;
        int64_t dz = static_cast<int64_t>(changed.z[i]) - chunk.z;
        if (dx >= -1 && dx <= 1 && dz >= -1 && dz <= 1) return true;
    }
    return false;
}

void recompute_changed_fields(ChunkCache& cache, const ChangedChunks& changed) {
    for (int slot = 0; slot < kCacheSlots; ++slot) {
        Chunk& chunk = cache.chunks[slot];
        if (chunk.valid && (changed.fresh[slot] || next_to_change(changed, chunk))) compute_chunk_field(cache, chunk);
    }
}

}  // namespace

void empty_stream_window(ChunkCache& cache) {
    cache.window_x0 = 1;
    cache.window_x1 = 0;
    cache.window_z0 = 1;
    cache.window_z1 = 0;
    for (Chunk& chunk : cache.chunks) chunk.valid = 0;
}

void stream_world(ChunkCache& cache, float px, float pz, uint32_t view_radius) {
    ChunkWindow w = window_around(px, pz, view_radius);
    if (w.x0 == cache.window_x0 && w.x1 == cache.window_x1 && w.z0 == cache.window_z0 && w.z1 == cache.window_z1) {
        return;
    }
    cache.window_x0 = w.x0;
    cache.window_x1 = w.x1;
    cache.window_z0 = w.z0;
    cache.window_z1 = w.z1;
    ChangedChunks changed{};
    drop_chunks_outside(cache, w, changed);
    generate_missing_chunks(cache, w, changed);
    recompute_changed_fields(cache, changed);
}
