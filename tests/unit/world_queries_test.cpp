/*
 * Builds small hand-made worlds in a chunk cache and checks the queries that read them, from
 * single field samples up to walking, spawning room and sight lines. Each test fills the cache
 * with one uniform field through flat_world, may carve walls with sample_at_point, and wraps it in
 * a WorldView that adds the ring radius and gate opening. All worlds share one static cache, so
 * building the next one replaces the last. What is not cached reads as solid, with openness -1 and
 * ceiling 3, and many expectations rest on that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "world/chunk_cache.h"
#include "world/world_queries.h"

namespace {

// A hand-made field: chunks cx0..cx1 x cz0..cz1 cached with one openness and ceiling
// everywhere. Tests then carve what they need into single samples.
ChunkCache& flat_world(int32_t cx0, int32_t cx1, int32_t cz0, int32_t cz1, float openness, float ceiling) {
    // One object serves every call: references returned earlier point at the same storage and see
    // the new world. A test has to finish its checks on one world before it builds the next.
    static ChunkCache cache;
    // Leaves valid at 0 in every slot, so chunks outside the requested range, and those of the
    // previous world, read as uncached.
    std::memset(static_cast<void*>(&cache), 0, sizeof cache);
    for (int32_t cz = cz0; cz <= cz1; ++cz) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            Chunk& chunk = cache.chunks[chunk_slot(cx, cz)];
            chunk.x = cx;
            chunk.z = cz;
            chunk.valid = 1;
            for (FieldSample& s : chunk.samples) s = {openness, ceiling};
        }
    }
    return cache;
}

// The sample at a world point on the half-unit lattice, in the chunk whose square holds it
// (it must be cached).
FieldSample& sample_at_point(ChunkCache& cache, float x, float z) {
    // Two samples per unit, 32 per chunk. The point x 8.5 gives ix 17, which is chunk 0, column
    // 17. The shift and the mask both round down, so x -0.5 gives ix -1, which is chunk -1, column
    // 31. The mask stops at 31, so a chunk's last row and column, index 32, are out of reach here:
    // x 16 addresses column 0 of chunk 1.
    int32_t ix = static_cast<int32_t>(x * 2.0f);
    int32_t iz = static_cast<int32_t>(z * 2.0f);
    const Chunk* found = find_chunk(cache, ix >> 5, iz >> 5);
    if (found == nullptr) ADD_FAILURE() << "no chunk at " << x << "," << z;
    // A miss has already been recorded as a failure; slot 0 only gives the caller a valid
    // reference, so the test can run on instead of crashing. The cast is legal because the cache
    // itself is not const.
    Chunk& chunk = const_cast<Chunk&>(found ? *found : cache.chunks[0]);
    return chunk.samples[(iz & 31) * kSampleSide + (ix & 31)];
}

// A ring radius of 0 means there is no ring, so tests that pass only the cache see the plain
// field.
WorldView view_of(const ChunkCache& cache, float ring_radius = 0.0f, float gate_opening = 0.0f) {
    return {&cache, ring_radius, gate_opening};
}

}  // namespace

TEST(CeilingHeight, CurvesDownToTheWall) {
    struct Case {
        float openness;
        float ceiling;
        float expected;
    };
    // The expected values follow 1.6 + (ceiling - 1.6) * (1 - (1 - t)^2), with t the openness
    // clamped to 0..1. For openness 0.5 and ceiling 3 that is 1.6 + 1.4 * 0.75 = 2.65. At or below
    // 0 the ceiling no longer matters.
    const Case cases[] = {{0.0f, 5.0f, 1.6f}, {-3.0f, 18.0f, 1.6f}, {1.0f, 5.0f, 5.0f},
                          {7.0f, 5.0f, 5.0f}, {0.5f, 3.0f, 2.65f},  {0.25f, 3.0f, 1.6f + 1.4f * 0.4375f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ceiling_height(c.openness, c.ceiling), c.expected) << c.openness;
}

TEST(SampleField, ReadsSamplesBilinearlyAndUncachedAsSolid) {
    ChunkCache& cache = flat_world(0, 0, 0, 0, 1.0f, 4.0f);
    Chunk& chunk = cache.chunks[0];
    for (int i = 0; i < kSampleSide * kSampleSide; ++i) {
        // Each sample holds its own column as openness and its row as ceiling, so a reading is
        // directly the position in sample units: x 3.25 must read 6.5.
        chunk.samples[i] = {static_cast<float>(i % kSampleSide), static_cast<float>(i / kSampleSide)};
    }
    float o = 0.0f;
    float c = 0.0f;
    sample_field(cache, 3.5f, 7.0f, &o, &c);  // sample (7, 14) exactly
    EXPECT_EQ(o, 7.0f);
    EXPECT_EQ(c, 14.0f);
    sample_field(cache, 3.25f, 7.75f, &o, &c);  // halfway between samples 6..7 and 15..16
    EXPECT_FLOAT_EQ(o, 6.5f);
    EXPECT_FLOAT_EQ(c, 15.5f);
    // Chunk 0 does hold a sample at x 16, its column 32, but the edge belongs to chunk 1, so the
    // answer is the solid default and not 32.
    sample_field(cache, 16.0f, 0.0f, &o, &c);  // chunk 1 is not cached
    EXPECT_EQ(o, -1.0f);
    EXPECT_EQ(c, 3.0f);
    // Either output may be null when the caller wants only the other one. Headroom here is 1.6
    // rather than the default ceiling of 3, because openness -1 brings the ceiling all the way
    // down.
    sample_field(cache, -0.001f, 5.0f, &o, nullptr);
    EXPECT_EQ(o, -1.0f);
    EXPECT_FLOAT_EQ(headroom(cache, -0.001f, 5.0f), 1.6f);
    sample_field(cache, 15.999999f, 15.999999f, nullptr, &c);  // far corner: last cell, f near 1
    EXPECT_NEAR(c, 32.0f, 1e-3f);
    // Converting NaN, infinity or a value beyond the int32 range to an integer is undefined in
    // C++, so these have to be turned away before a cell index is computed. 3e9 stands for the
    // finite case, past the int32 limit of about 2.147e9.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f}) {
        sample_field(cache, bad, 1.0f, &o, &c);
        EXPECT_EQ(o, -1.0f);
        EXPECT_EQ(c, 3.0f);
    }
}

TEST(LocateSample, ChunkEdgesBelongToTheChunkOnTheirFarSide) {
    ChunkCache& cache = flat_world(-1, 1, 0, 0, 1.0f, 3.0f);
    SampleCell at_line = locate_sample(cache, 16.0f, 8.0f);  // x = 16 * 1 exactly
    ASSERT_NE(at_line.chunk, nullptr);
    EXPECT_EQ(at_line.chunk->x, 1);
    EXPECT_EQ(at_line.gx, 0);
    EXPECT_EQ(at_line.fx, 0.0f);
    // x -0.25 is -0.5 in sample units, which rounds down to -1: the last cell of chunk -1, halfway
    // along. Truncating towards zero would have picked chunk 0 instead.
    SampleCell negative = locate_sample(cache, -0.25f, 0.75f);
    ASSERT_NE(negative.chunk, nullptr);
    EXPECT_EQ(negative.chunk->x, -1);
    EXPECT_EQ(negative.gx, 31);
    EXPECT_FLOAT_EQ(negative.fx, 0.5f);
    EXPECT_EQ(negative.gz, 1);
    EXPECT_FLOAT_EQ(negative.fz, 0.5f);
    EXPECT_EQ(locate_sample(cache, 5.0f, -0.5f).chunk, nullptr);
}

TEST(SampleFieldPatch, ExpandsExactlyInsideOneCell) {
    ChunkCache& cache = flat_world(0, 0, 0, 0, 1.0f, 4.0f);
    // The fixed seed gives the same uneven field on every run: openness from -5 to 4.99 and
    // ceiling from 2 to 11.99.
    Rng noise = 7;
    for (FieldSample& s : cache.chunks[0].samples) {
        s.openness = static_cast<float>(next_random(noise) % 1000u) * 0.01f - 5.0f;
        s.ceiling = static_cast<float>(next_random(noise) % 1000u) * 0.01f + 2.0f;
    }
    // Cells are 0.5 wide, and each base point leaves room for the largest offsets within its own
    // cell: 0.3 + 0.17 = 0.47 still lies below 0.5. Past a cell edge the slopes change and the
    // expansion no longer holds.
    const float base[][2] = {{3.1f, 4.2f}, {10.05f, 0.3f}, {15.6f, 15.6f}};
    for (const auto& p : base) {
        FieldPatch patch = sample_field_patch(cache, p[0], p[1]);
        for (float u : {0.0f, 0.1f, 0.15f}) {
            for (float v : {0.0f, 0.12f, 0.17f}) {
                float o = 0.0f;
                float c = 0.0f;
                sample_field(cache, p[0] + u, p[1] + v, &o, &c);
                EXPECT_NEAR(o, patch.openness + u * patch.openness_dx + v * patch.openness_dz + u * v * patch.openness_dxdz,
                            1e-4f);
                EXPECT_NEAR(c, patch.ceiling + u * patch.ceiling_dx + v * patch.ceiling_dz + u * v * patch.ceiling_dxdz,
                            1e-4f);
            }
        }
    }
    FieldPatch solid = sample_field_patch(cache, -1.0f, 1.0f);
    // Solid ground is flat, so all the slopes are 0. The struct is compared byte by byte, which
    // would also tell a slope of -0.0 from 0.0.
    const FieldPatch expected{-1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(std::memcmp(&solid, &expected, sizeof solid), 0);
}

TEST(DistanceFromStart, IsCloseToTheTrueDistance) {
    EXPECT_EQ(distance_from_start(0.0f, 3.5f), 0.0f);
    // Distances are measured from x 0, z 3.5, so this point is 3 across and 4 along. The last
    // distance case is 600 and 800 away, giving 1000.
    EXPECT_NEAR(distance_from_start(3.0f, 7.5f), 5.0f, 1e-5f);
    EXPECT_NEAR(distance_from_start(0.0f, 154.5f), 151.0f, 1e-3f);
    EXPECT_NEAR(distance_from_start(-600.0f, -796.5f), 1000.0f, 1e-2f);
    EXPECT_FLOAT_EQ(distance_sq(1.0f, 2.0f, 4.0f, -2.0f), 25.0f);
}

TEST(RingBarrier, BlocksOutsideTheRingUntilTheGateRises) {
    // Chunk row 9 covers z 144 to 160. The point at z 154.5 is 151 from the start, one unit
    // outside the ring of radius 150 used below.
    ChunkCache& cache = flat_world(-1, 0, 9, 9, 3.0f, 4.0f);  // open field around z 150
    // 10000 is the answer when there is no ring, large enough never to be the nearest thing in
    // these worlds.
    EXPECT_EQ(ring_barrier(view_of(cache), 0.0f, 1.0f, 154.5f), 10000.0f);
    EXPECT_EQ(clearance(view_of(cache), 0.0f, 154.5f), 3.0f);
    WorldView closed = view_of(cache, 150.0f, 0.0f);
    EXPECT_NEAR(ring_barrier(closed, 0.0f, 1.95f, 154.5f), -1.0f, 1e-3f);
    EXPECT_LE(clearance(closed, 0.0f, 154.5f), -1.0f + 1e-3f);
    EXPECT_NEAR(ring_barrier(closed, 0.0f, 1.95f, 143.5f), 10.0f, 1e-3f);
    EXPECT_EQ(clearance(closed, 0.0f, 150.0f), 3.0f);  // inside: the field decides
    WorldView rising = view_of(cache, 150.0f, 2.0f);
    // The larger of the two margins wins: 150 - 151 = -1 for the ring, and 2.0 - 1.95 = 0.05 for
    // the height under the gate. Clearance has no height argument and matches the barrier at 1.95.
    // With the gate at 18 the margin is 16.05, so the field's 3 is nearer.
    EXPECT_NEAR(ring_barrier(rising, 0.0f, 1.95f, 154.5f), 0.05f, 1e-3f);
    EXPECT_NEAR(clearance(rising, 0.0f, 154.5f), 0.05f, 1e-3f);
    WorldView raised = view_of(cache, 150.0f, 18.0f);
    EXPECT_EQ(clearance(raised, 0.0f, 154.5f), 3.0f);
}

TEST(SceneDistance, TakesTheNearestOfFloorWallsCeilingAndGate) {
    ChunkCache& cache = flat_world(0, 0, 0, 0, 2.6f, 100.0f);
    WorldView world = view_of(cache);
    EXPECT_FLOAT_EQ(scene_distance(world, 5.0f, 0.5f, 5.0f), 0.5f);              // floor
    EXPECT_FLOAT_EQ(scene_distance(world, 5.0f, 1.5f, 5.0f), 1.0f);              // walls: 2.6 / 2.6
    EXPECT_NEAR(scene_distance(world, 5.0f, 99.9f, 5.0f), 0.1f * 0.03125f, 1e-6f);  // ceiling / 32
    // The point is about 12.54 from the start, so the ring margin is -2.54, but the gate's is 1.0
    // - 1.5 = -0.5 and the larger counts.
    EXPECT_NEAR(scene_distance(view_of(cache, 10.0f, 1.0f), 5.0f, 1.5f, 15.0f), -0.5f, 1e-5f);  // gate
    EXPECT_LT(scene_distance(world, -5.0f, 1.5f, 5.0f), 0.0f);          // uncached
}

TEST(Walkable, ProbesTheBodyRimOnlyWhenTheCentreIsTight) {
    struct Case {
        float centre;
        float blocked_dx;  // sample offset from the point, in world units
        float blocked_dz;
        bool expected;
    };
    const Case cases[] = {
        {0.3f, 0.5f, 0.0f, false},  {0.3f, -0.5f, 0.0f, false}, {0.3f, 0.0f, 0.5f, false},
        {0.3f, 0.0f, -0.5f, false}, {0.3f, 0.5f, 0.5f, false},  {0.3f, -0.5f, 0.5f, false},
        {0.3f, 0.5f, -0.5f, false}, {0.3f, -0.5f, -0.5f, false}, {0.3f, 1.0f, 1.0f, true},
        {0.6f, 0.5f, 0.0f, true},   {0.6f, -0.5f, -0.5f, true},  {0.0f, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        ChunkCache& cache = flat_world(0, 0, 0, 0, c.centre, 3.0f);
        // At -20 even a small bilinear share of this sample blocks a probe: a weight of 0.05 gives
        // 0.3 * 0.95 - 1 = -0.715. The sample offset by 1.0 on both axes is no corner of the four
        // cells around the point, so there the tight centre still passes.
        sample_at_point(cache, 8.0f + c.blocked_dx, 8.0f + c.blocked_dz).openness = -20.0f;
        EXPECT_EQ(walkable(view_of(cache), 8.0f, 8.0f), c.expected)
            << "centre " << c.centre << " blocked " << c.blocked_dx << "," << c.blocked_dz;
    }
    ChunkCache& cache = flat_world(0, 0, 0, 0, 3.0f, 3.0f);
    EXPECT_FALSE(walkable(view_of(cache), -8.0f, 8.0f));
    // The point is about 9.18 from the start, well outside radius 5, so only the gate's height
    // decides between this case and the next.
    EXPECT_FALSE(walkable(view_of(cache, 5.0f), 8.0f, 8.0f)) << "outside a closed ring";
    EXPECT_TRUE(walkable(view_of(cache, 5.0f, 18.0f), 8.0f, 8.0f)) << "outside an open ring";
}

TEST(SpotFree, NeedsClearanceAndHeadroomForItsScale) {
    ChunkCache& cache = flat_world(-1, 0, -1, 0, 3.0f, 18.0f);
    WorldView world = view_of(cache);
    EXPECT_TRUE(spot_free(world, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(spot_free(world, 1.0f, 1.0f, 6.0f)) << "large creatures only beyond radius 1006";
    EXPECT_FALSE(spot_free(world, 20.0f, 1.0f, 1.0f)) << "uncached";
    ChunkCache& far = flat_world(63, 63, 0, 0, 3.0f, 18.0f);  // x 1008..1024
    EXPECT_TRUE(spot_free(view_of(far), 1015.0f, 3.5f, 6.0f));
    EXPECT_FALSE(spot_free(view_of(far), 1005.0f, 3.5f, 6.0f));
    ChunkCache& low = flat_world(63, 63, 0, 0, 3.0f, 10.0f);  // headroom 10 < 11.64
    EXPECT_FALSE(spot_free(view_of(low), 1015.0f, 3.5f, 6.0f));
    // Headroom is ample here, about 4.08 under a ceiling of 5, so it is the narrow clearance that
    // refuses the spot.
    ChunkCache& narrow = flat_world(0, 0, 0, 0, 0.48f, 5.0f);
    EXPECT_FALSE(spot_free(view_of(narrow), 5.0f, 5.0f, 1.0f));
}

TEST(LineOfSight, MarchesAtMost1024Steps) {
    // Openness 0.001 everywhere: every step is 0.8 * 0.001 / 2.6, so 1024 steps cover
    // about 0.315 units.
    ChunkCache& cache = flat_world(0, 0, 0, 0, 0.001f, 3.0f);
    WorldView world = view_of(cache);
    // The target 0.3 away lies within the reach of 0.315 and the one 0.33 away does not. Running
    // out of steps counts as blocked, although nothing stands between the points.
    EXPECT_TRUE(line_of_sight(world, {5.0f, 1.0f, 5.0f}, {5.3f, 1.0f, 5.0f}, 0.0f));
    EXPECT_FALSE(line_of_sight(world, {5.0f, 1.0f, 5.0f}, {5.33f, 1.0f, 5.0f}, 0.0f));
}

TEST(LineOfSight, StopsAtWallsFloorUncachedChunksAndTheGate) {
    ChunkCache& cache = flat_world(0, 0, 0, 0, 3.0f, 4.0f);
    WorldView world = view_of(cache);
    EXPECT_TRUE(line_of_sight(world, {2.0f, 1.6f, 2.0f}, {12.0f, 1.2f, 9.0f}, 0.0f));
    EXPECT_FALSE(line_of_sight(world, {2.0f, 1.6f, 2.0f}, {12.0f, -0.5f, 9.0f}, 0.0f)) << "below the floor";
    // The last argument lifts the floor; both ends rise by 10 with it, so this is the first case
    // again at another height.
    EXPECT_TRUE(line_of_sight(world, {2.0f, 11.6f, 2.0f}, {12.0f, 11.2f, 9.0f}, 10.0f)) << "floor at 10";
    EXPECT_FALSE(line_of_sight(world, {2.0f, 1.6f, 2.0f}, {20.0f, 1.2f, 2.0f}, 0.0f)) << "into an uncached chunk";
    // A wall across x 7..8.
    for (int gz = 0; gz < kSampleSide - 1; ++gz) {
        // The loop stops at row 31 because row 32 would be z 16, which sample_at_point looks up in
        // the uncached next chunk.
        for (float x : {7.0f, 7.5f, 8.0f}) sample_at_point(cache, x, 0.5f * static_cast<float>(gz)).openness = -1.0f;
    }
    EXPECT_FALSE(line_of_sight(world, {2.0f, 1.6f, 2.0f}, {12.0f, 1.2f, 9.0f}, 0.0f));
    EXPECT_TRUE(line_of_sight(world, {7.5f, 1.6f, 2.0f}, {7.5f, 1.6f, 2.01f}, 0.0f)) << "0.01 apart inside a wall";
}

TEST(HiddenFromPlayer, BehindThePlayerOrBehindWalls) {
    ChunkCache& cache = flat_world(0, 0, 0, 0, 3.0f, 4.0f);
    WorldView world = view_of(cache);
    Player player{{4.0f, 1.65f, 2.0f}, 0.0f, 0.0f};  // facing +z
    EXPECT_FALSE(hidden_from_player(world, player, 4.0f, 12.0f, 0.0f));
    // The point is 1.0 behind the player and the next one 1.5, on either side of the 1.25 margin.
    EXPECT_FALSE(hidden_from_player(world, player, 4.0f, 1.0f, 0.0f)) << "within 1.25 behind the plane";
    EXPECT_TRUE(hidden_from_player(world, player, 4.0f, 0.5f, 0.0f)) << "more than 1.25 behind";
    player.yaw = 3.1415927f;  // turned round: now the point ahead is behind
    EXPECT_TRUE(hidden_from_player(world, player, 4.0f, 12.0f, 0.0f));
    player.yaw = 0.0f;
    // A shallow wall (clearance -1) hides the point when it is near the player, not near it.
    for (int gx = 0; gx < kSampleSide - 1; ++gx) sample_at_point(cache, 0.5f * static_cast<float>(gx), 3.0f).openness = -1.0f;
    EXPECT_TRUE(hidden_from_player(world, player, 4.0f, 12.0f, 0.0f));
    // This is the same storage as cache, so the wall at z 3 is gone. The new wall stands 1 unit
    // before the target, as the old one stood 1 unit in front of the player.
    ChunkCache& near_target = flat_world(0, 0, 0, 0, 3.0f, 4.0f);
    for (int gx = 0; gx < kSampleSide - 1; ++gx) {
        sample_at_point(near_target, 0.5f * static_cast<float>(gx), 11.0f).openness = -1.0f;
    }
    EXPECT_FALSE(hidden_from_player(view_of(near_target), player, 4.0f, 12.0f, 0.0f));
    // A deep wall hides it anywhere on the line.
    for (int gx = 0; gx < kSampleSide - 1; ++gx) {
        sample_at_point(near_target, 0.5f * static_cast<float>(gx), 11.0f).openness = -3.0f;
    }
    EXPECT_TRUE(hidden_from_player(view_of(near_target), player, 4.0f, 12.0f, 0.0f));
    // Beyond the cached chunk the line reads as solid.
    EXPECT_TRUE(hidden_from_player(view_of(near_target), player, 4.0f, 40.0f, 0.0f));
}
