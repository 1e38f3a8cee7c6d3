// The field computation takes shortcuts (nearest-first search, row skipping, only the
// nearest differing cell per side, recomputing only chunks next to a change). This test
// holds it against a plain transcription of the field's definition: a full 9 x 9 scan per
// sample, with the neighbourhood read cell by cell through find_chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/scalar_math.h"
#include "world/chunk_cache.h"
#include "world/random.h"

namespace {

uint8_t world_cell(const ChunkCache& cache, int32_t wx, int32_t wz) {
    const Chunk* chunk = find_chunk(cache, wx >> 4, wz >> 4);
    return chunk ? chunk->cells[(wz & 15) * 16 + (wx & 15)] : 0;
}

// Cell (x, z) in the chunk's local cell units, possibly in a neighbour.
uint8_t local_cell(const ChunkCache& cache, const Chunk& chunk, int x, int z) {
    if (x < -5 || x > 21 || z < -5 || z > 21) ADD_FAILURE() << "outside the neighbourhood";
    return world_cell(cache, chunk.x * 16 + x, chunk.z * 16 + z);
}

float reference_ceiling_value(uint8_t v) { return v == 0 ? 3.0f : static_cast<float>(v); }

// One sample worked out in full: warp, 81-cell boundary scan, openness and ceiling.
FieldSample reference_sample(const ChunkCache& cache, const Chunk& chunk, int gx, int gz) {
    uint32_t seed = cache.world_seed;
    float wx = 16.0f * static_cast<float>(chunk.x) + 0.5f * static_cast<float>(gx);
    float wz = 16.0f * static_cast<float>(chunk.z) + 0.5f * static_cast<float>(gz);
    float m = start_mask(wx, wz);
    float xw = 0.5f * static_cast<float>(gx) + 1.25f * m * value_noise(wx / 2 + 74, wz / 2 + 31, seed);
    float zw = 0.5f * static_cast<float>(gz) + 1.25f * m * value_noise(wx / 2 - 19, wz / 2 + 53, seed);
    int xi = floor_to_int(xw);
    int zi = floor_to_int(zw);
    bool open = local_cell(cache, chunk, xi, zi) != 0;
    float g = 16.0f;
    for (int dz = -4; dz <= 4; ++dz) {
        for (int dx = -4; dx <= 4; ++dx) {
            if ((local_cell(cache, chunk, xi + dx, zi + dz) != 0) == open) continue;
            float x0 = static_cast<float>(xi + dx);
            float z0 = static_cast<float>(zi + dz);
            float gap_x = xw < x0 ? x0 - xw : (xw > x0 + 1 ? xw - (x0 + 1) : 0.0f);
            float gap_z = zw < z0 ? z0 - zw : (zw > z0 + 1 ? zw - (z0 + 1) : 0.0f);
            g = std::min(g, gap_x * gap_x + gap_z * gap_z);
        }
    }
    FieldSample s;
    s.openness = m * value_noise(wx, wz, seed) + (open ? 1.0f : -1.0f) * quick_sqrt(g);
    int ix = floor_to_int(xw - 0.5f);
    int iz = floor_to_int(zw - 0.5f);
    float tx = xw - 0.5f - static_cast<float>(ix);
    float tz = zw - 0.5f - static_cast<float>(iz);
    float c00 = reference_ceiling_value(local_cell(cache, chunk, ix, iz));
    float c10 = reference_ceiling_value(local_cell(cache, chunk, ix + 1, iz));
    float c01 = reference_ceiling_value(local_cell(cache, chunk, ix, iz + 1));
    float c11 = reference_ceiling_value(local_cell(cache, chunk, ix + 1, iz + 1));
    float top = c00 + (c10 - c00) * tx;
    float bottom = c01 + (c11 - c01) * tx;
    s.ceiling = top + (bottom - top) * tz + value_noise(wx / 2, wz / 2, seed) * start_mask(wx / 2, wz / 2) * 1.4583334f;
    return s;
}

}  // namespace

// Well inside the first ring (radius below 120) neither the outside nor the ring changes a
// sample, so every sample must equal the plain definition bit for bit, along a walk that
// moves the window in every direction.
TEST(ChunkFieldReference, SamplesEqualThePlainDefinitionAlongAWalk) {
    static ChunkCache cache;
    for (uint32_t seed : {104729u, 987654321u}) {
        std::memset(static_cast<void*>(&cache), 0, sizeof cache);
        cache.world_rng = seed;
        cache.world_seed = seed;
        empty_stream_window(cache);
        const float path[][2] = {{0.0f, 3.5f}, {17.0f, 3.5f}, {17.0f, 40.0f}, {-30.0f, 40.0f}, {-30.0f, -45.0f}};
        for (const auto& p : path) {
            stream_world(cache, p[0], p[1], 25);
            int compared = 0;
            for (const Chunk& chunk : cache.chunks) {
                if (!chunk.valid) continue;
                for (int gz = 0; gz < kSampleSide; ++gz) {
                    for (int gx = 0; gx < kSampleSide; ++gx) {
                        FieldSample expected = reference_sample(cache, chunk, gx, gz);
                        const FieldSample& actual = chunk.samples[gz * kSampleSide + gx];
                        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0)
                            << "chunk " << chunk.x << "," << chunk.z << " sample " << gx << "," << gz << ": "
                            << actual.openness << " / " << actual.ceiling << " expected " << expected.openness << " / "
                            << expected.ceiling;
                        ++compared;
                    }
                }
            }
            EXPECT_GE(compared, 20 * kSampleSide * kSampleSide);
        }
    }
}
