/*
 * Tests the streamed chunk world: which chunks are cached around a position, the order in which
 * they are generated, and the openness and ceiling samples computed from them. Generation draws on
 * one running random state, so order matters, and a chunk's edge samples depend on its neighbours,
 * so they must be refreshed as the window moves. The larger tests stream to a place and compare
 * the cache with a replay, a full recompute or the expected geometry. The helpers hand out static
 * caches, so a later call to the same helper overwrites what an earlier one returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "world/chunk_cache.h"
#include "world/chunk_generation.h"

namespace {

// Process-lifetime scratch caches: a ChunkCache is far too big for the stack.
ChunkCache& fresh_cache(uint32_t seed = 104729) {
    static ChunkCache cache;
    std::memset(static_cast<void*>(&cache), 0, sizeof cache);
    cache.world_rng = seed;
    cache.world_seed = seed;
    // Window bounds are inclusive, so zeroed bounds would describe a window holding chunk (0, 0)
    // and not an empty one.
    empty_stream_window(cache);
    return cache;
}

ChunkCache& copy_of(const ChunkCache& cache) {
    static ChunkCache copy;
    // There is a single copy, so a snapshot lasts only until the next call, including the one made
    // by the recompute check below.
    std::memcpy(static_cast<void*>(&copy), &cache, sizeof copy);
    return copy;
}

// Samples lie 0.5 apart, row by row along z. Column 32 is 16 units from column 0 and so falls on
// the next chunk's column 0.
const FieldSample& sample(const Chunk& chunk, int gx, int gz) { return chunk.samples[gz * kSampleSide + gx]; }

int valid_slots(const ChunkCache& cache) {
    int count = 0;
    for (const Chunk& chunk : cache.chunks) count += chunk.valid;
    return count;
}

// Every valid chunk's samples equal those of a full recompute of the same cache.
void expect_fields_match_full_recompute(const ChunkCache& cache) {
    // The recompute runs on a copy, leaving the samples under test as streaming produced them.
    ChunkCache& full = copy_of(cache);
    for (Chunk& chunk : full.chunks) {
        if (chunk.valid) compute_chunk_field(full, chunk);
    }
    for (int slot = 0; slot < kCacheSlots; ++slot) {
        if (!cache.chunks[slot].valid) continue;
        // The comparison is by bytes, so even a rounding difference between the two ways of
        // computing a sample fails.
        ASSERT_EQ(std::memcmp(cache.chunks[slot].samples, full.chunks[slot].samples, sizeof full.chunks[slot].samples), 0)
            << "slot " << slot << " chunk " << cache.chunks[slot].x << "," << cache.chunks[slot].z;
    }
}

}  // namespace

TEST(StartMask, VanishesAroundTheStartAndReachesOneFourUnitsOut) {
    EXPECT_EQ(start_mask(0.0f, 3.5f), 0.0f);
    EXPECT_EQ(start_mask(2.5f, 6.5f), 0.0f);
    EXPECT_EQ(start_mask(-2.5f, 2.5f), 0.0f);
    // Along x the mask is 0 up to 2.5 and 1 from 6.5, so 4.5 gives s = (4.5 - 2.5) / 4 = 0.5.
    EXPECT_EQ(start_mask(6.5f, 4.5f), 1.0f);
    EXPECT_EQ(start_mask(0.0f, 10.5f), 1.0f);
    EXPECT_EQ(start_mask(-100.0f, -50.0f), 1.0f);
    EXPECT_FLOAT_EQ(start_mask(4.5f, 4.5f), 0.5f);  // halfway: s = 0.5
}

TEST(StreamWorld, StartWindowIsGeneratedZMajor) {
    ChunkCache& cache = fresh_cache();
    stream_world(cache, kStartX, kStartZ, 25);
    // View radius 25 reaches 30 units: -30 >> 4 = -2 and 30 >> 4 = 1 in x, floor(-26.5) >> 4 = -2
    // and floor(33.5) >> 4 = 2 in z. That makes 4 * 5 = 20 chunks.
    EXPECT_EQ(cache.window_x0, -2);
    EXPECT_EQ(cache.window_x1, 1);
    EXPECT_EQ(cache.window_z0, -2);
    EXPECT_EQ(cache.window_z1, 2);
    EXPECT_EQ(cache.generated_count, 20u);
    EXPECT_EQ(valid_slots(cache), 20);

    // Replaying the generation z-major (then x) reproduces every chunk; x-major does not.
    static ChunkCache replay;
    static Chunk expected;
    replay.world_seed = 104729;
    for (bool z_major : {true, false}) {
        // Both replays must start from the same random state, since every generated chunk moves it
        // on.
        replay.world_rng = 104729;
        bool all_equal = true;
        for (int outer = 0; outer < (z_major ? 5 : 4); ++outer) {
            for (int inner = 0; inner < (z_major ? 4 : 5); ++inner) {
                int32_t cx = z_major ? inner - 2 : outer - 2;
                int32_t cz = z_major ? outer - 2 : inner - 2;
                generate_chunk(replay, expected, cx, cz);
                const Chunk* cached = find_chunk(cache, cx, cz);
                ASSERT_NE(cached, nullptr);
                all_equal = all_equal && std::memcmp(cached->cells, expected.cells, sizeof expected.cells) == 0;
            }
        }
        // The x-major replay has to differ somewhere; if it matched too, the test would prove
        // nothing about order.
        EXPECT_EQ(all_equal, z_major);
        if (z_major) {
            // Equal final states show that streaming drew exactly as many random numbers as these
            // twenty chunks need.
            EXPECT_EQ(replay.world_rng, cache.world_rng);
        }
    }
}

TEST(StreamWorld, SecondCallAtTheSamePointDoesNothing) {
    ChunkCache& cache = fresh_cache();
    stream_world(cache, kStartX, kStartZ, 25);
    ChunkCache& before = copy_of(cache);
    stream_world(cache, kStartX, kStartZ, 25);
    // Here x spans -28.5 to 31.5 and z spans -26 to 34, which still gives chunks -2 to 1 and -2 to
    // 2.
    stream_world(cache, 1.5f, 4.0f, 25);  // same window
    EXPECT_EQ(std::memcmp(&before, &cache, sizeof cache), 0);
}

TEST(StreamWorld, ViewRadiusAbove33BehavesAs33) {
    ChunkCache& wide = fresh_cache();
    stream_world(wide, kStartX, kStartZ, 40);
    // The bounds are saved by value because the next fresh_cache call clears the same object that
    // wide refers to.
    int32_t window[4] = {wide.window_x0, wide.window_x1, wide.window_z0, wide.window_z1};
    ChunkCache& capped = fresh_cache();
    stream_world(capped, kStartX, kStartZ, 33);
    EXPECT_EQ(window[0], capped.window_x0);
    EXPECT_EQ(window[1], capped.window_x1);
    EXPECT_EQ(window[2], capped.window_z0);
    EXPECT_EQ(window[3], capped.window_z1);
    // r = 38: floor(-38) >> 4 = -3, floor(38) >> 4 = 2, floor(-34.5) >> 4 = -3, floor(41.5) >> 4 = 2.
    EXPECT_EQ(capped.window_x0, -3);
    EXPECT_EQ(capped.window_x1, 2);
    EXPECT_EQ(capped.window_z0, -3);
    EXPECT_EQ(capped.window_z1, 2);
    EXPECT_EQ(capped.generated_count, 36u);
}

TEST(StreamWorld, SlotIsSharedByChunksEightApart) {
    EXPECT_EQ(chunk_slot(3, 5), 5 * 8 + 3);
    // A slot takes the low three bits of each coordinate, so -1 becomes 7 and the slot is 7 * 8 +
    // 7 = 63.
    EXPECT_EQ(chunk_slot(-1, -1), 63);
    EXPECT_EQ(chunk_slot(11, 5), chunk_slot(3, 5));
    ChunkCache& cache = fresh_cache();
    stream_world(cache, kStartX, kStartZ, 25);
    ASSERT_NE(find_chunk(cache, 1, 0), nullptr);
    // Chunk 9 shares slot 1 with the cached chunk 1, so the lookup must compare the stored
    // coordinates as well as the slot.
    EXPECT_EQ(find_chunk(cache, 9, 0), nullptr);
    EXPECT_EQ(find_chunk(cache, 1, 8), nullptr);
    // Walking 8 chunks east replaces (1, 0) by (9, 0) in the same slot.
    stream_world(cache, 8.0f * 16.0f, kStartZ, 25);
    EXPECT_EQ(find_chunk(cache, 1, 0), nullptr);
    const Chunk* moved = find_chunk(cache, 9, 0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved, &cache.chunks[chunk_slot(1, 0)]);
}

TEST(StreamWorld, WindowChangeGivesTheSamplesOfAFullRecompute) {
    ChunkCache& cache = fresh_cache();
    // The path mixes small and large moves. Going from x = 0 to 10 adds only chunk column 2, going
    // on to 11 changes nothing, and the long jumps replace the whole window.
    const float path[][2] = {{0.0f, 3.5f},   {10.0f, 3.5f},  {11.0f, 3.5f},   {30.0f, -20.0f}, {-40.0f, 60.0f},
                             {-41.0f, 61.0f}, {200.0f, 0.0f}, {-16.5f, -16.5f}, {-15.5f, -15.5f}};
    for (const auto& p : path) {
        stream_world(cache, p[0], p[1], 25);
        expect_fields_match_full_recompute(cache);
    }
}

TEST(StreamWorld, RimSamplesSeeWallsUntilTheNeighbourArrives) {
    ChunkCache& cache = fresh_cache();
    stream_world(cache, kStartX, kStartZ, 25);
    const Chunk* rim = find_chunk(cache, 1, 0);  // chunk 2 is not yet cached
    ASSERT_NE(rim, nullptr);
    // The samples are copied because rim points into the cache, where the next stream call
    // recomputes them in place.
    FieldSample before[kSampleSide];
    for (int gz = 0; gz < kSampleSide; ++gz) before[gz] = sample(*rim, 32, gz);
    // The east opening of chunk 1 sees a wall beyond its edge: the edge samples are closed.
    for (int gz = 0; gz < kSampleSide; ++gz) EXPECT_LT(before[gz].openness, 0.6f);
    stream_world(cache, 16.0f, kStartZ, 25);  // window now reaches chunk 2
    ASSERT_NE(find_chunk(cache, 2, 0), nullptr);
    bool changed = false;
    for (int gz = 0; gz < kSampleSide; ++gz) {
        changed = changed || std::memcmp(&before[gz], &sample(*rim, 32, gz), sizeof(FieldSample)) != 0;
    }
    EXPECT_TRUE(changed);
}

TEST(ChunkField, StartSampleHasTheCorridorsOpenness) {
    ChunkCache& cache = fresh_cache();
    stream_world(cache, kStartX, kStartZ, 25);
    const Chunk* start = find_chunk(cache, 0, 0);
    ASSERT_NE(start, nullptr);
    const FieldSample& s = sample(*start, 0, 7);  // world point (0, 3.5)
    EXPECT_NEAR(s.openness, 0.5f, 1e-4f);
    EXPECT_NEAR(s.ceiling, 3.0f, 0.04f);
    // The same point seen from the west chunk's last column.
    EXPECT_EQ(std::memcmp(&s, &sample(*find_chunk(cache, -1, 0), 32, 7), sizeof s), 0);
}

TEST(ChunkField, BeyondRadius1010EverythingIsOpenUnderCeiling18) {
    ChunkCache& cache = fresh_cache();
    stream_world(cache, 1030.0f, 3.5f, 25);
    int checked = 0;
    for (const Chunk& chunk : cache.chunks) {
        if (!chunk.valid) continue;
        for (int gz = 0; gz < kSampleSide; ++gz) {
            for (int gx = 0; gx < kSampleSide; ++gx) {
                float wx = 16.0f * static_cast<float>(chunk.x) + 0.5f * static_cast<float>(gx);
                float wz = 16.0f * static_cast<float>(chunk.z) + 0.5f * static_cast<float>(gz) - 3.5f;
                // The extra half unit keeps samples right at the boundary out of the check.
                if (wx * wx + wz * wz <= 1010.5f * 1010.5f) continue;
                ASSERT_GE(sample(chunk, gx, gz).openness, 4.0f) << wx << "," << wz;
                ASSERT_FLOAT_EQ(sample(chunk, gx, gz).ceiling, 18.0f) << wx << "," << wz;
                ++checked;
            }
        }
    }
    // Without a minimum count the test would pass even if the loop had skipped every sample.
    EXPECT_GT(checked, 10000);
}

// The ring wall near radius 150: a wall on the circle away from doorways, corridors at
// 3.5 on either side away from the bulges, and doorways through at every mark.
TEST(ChunkField, RingWallCorridorAndDoorwayNearRadius150) {
    ChunkCache& cache = fresh_cache();
    stream_world(cache, 150.0f, 3.5f, 33);
    const float radius = 150.0f;
    const float spacing = 35.355339f;
    int walls = 0;
    int corridors = 0;
    int doorways = 0;
    for (const Chunk& chunk : cache.chunks) {
        if (!chunk.valid) continue;
        for (int gz = 0; gz < kSampleSide; ++gz) {
            for (int gx = 0; gx < kSampleSide; ++gx) {
                float wx = 16.0f * static_cast<float>(chunk.x) + 0.5f * static_cast<float>(gx);
                float wz = 16.0f * static_cast<float>(chunk.z) + 0.5f * static_cast<float>(gz);
                double dz = static_cast<double>(wz) - 3.5;
                // About the signed distance from the circle, as the field measures it.
                double o = (static_cast<double>(wx) * wx + dz * dz - radius * radius) / (2.0 * radius);
                double s = (1.0 - o / radius) * std::min(std::fabs(static_cast<double>(wx)), std::fabs(dz));
                // Doorway marks repeat every spacing, and e is the distance to the nearest one: s
                // = 40 rounds to mark 1, so e is about 4.64.
                double e = std::fabs(s - std::round(s / spacing) * spacing);
                // The bulges sit a quarter of the spacing, about 8.84, to either side of a mark.
                double bulge_gap = std::fabs(e - spacing / 4.0);
                float openness = sample(chunk, gx, gz).openness;
                if (std::fabs(o) < 0.2 && e > 3.5) {
                    EXPECT_LE(openness, -1.8f) << wx << "," << wz;
                    ++walls;
                }
                // A doorway is open to 1.25 from its mark, so by 1.3 the wall line must already be
                // closed, though not yet to its full depth.
                if (std::fabs(o) < 0.2 && e > 1.3) {
                    EXPECT_LE(openness, 0.0f) << wx << "," << wz;
                }
                if (std::fabs(std::fabs(o) - 3.5) < 0.05 && bulge_gap > 3.6) {
                    EXPECT_GE(openness, 1.44f) << wx << "," << wz;
                    ++corridors;
                }
                if (e < 0.05 && std::fabs(o) < 4.5) {
                    EXPECT_GE(openness, std::min(1.25 - e, 5.0 - std::fabs(o)) - 0.02) << wx << "," << wz;
                    ++doorways;
                }
            }
        }
    }
    EXPECT_GT(walls, 5);
    EXPECT_GT(corridors, 5);
    EXPECT_GT(doorways, 5);
}

// Positions at the edge of the float and int32 ranges, and NaN, give a well-defined window
// and field (the sanitizer build checks that no overflow happens on the way).
TEST(StreamWorld, ExtremePositionsStayDefined) {
    const float positions[][2] = {{3e38f, -3e38f},
                                  {-2147483000.0f, 2147483000.0f},
                                  {std::numeric_limits<float>::quiet_NaN(), 3.5f},
                                  {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& p : positions) {
        ChunkCache& cache = fresh_cache();
        stream_world(cache, p[0], p[1], 25);
        // A reach of 30 units each way spans at most six chunks, so the inclusive bounds differ by
        // no more than 5 even where floats are coarse.
        EXPECT_LE(cache.window_x1 - cache.window_x0, 5);
        EXPECT_LE(cache.window_z1 - cache.window_z0, 5);
        EXPECT_GE(valid_slots(cache), 1);
        for (const Chunk& chunk : cache.chunks) {
            if (!chunk.valid) continue;
            for (const FieldSample& s : chunk.samples) {
                // One non-finite position must not spread into the field, so each sample of each
                // valid chunk is checked.
                ASSERT_TRUE(std::isfinite(s.openness) && std::isfinite(s.ceiling)) << chunk.x << "," << chunk.z;
            }
        }
    }
}
