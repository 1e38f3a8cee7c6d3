#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/records.h"
#include "core/scalar_math.h"
#include "game/run_setup.h"
#include "render/camera.h"
#include "render/ray_caster.h"
#include "world/world_queries.h"

namespace {

// A hand-made world: chunks -4..3 on both axes (x and z from -64 to 64) with a field
// given by a function of the sample point; everything else is unloaded.
using FieldFunction = FieldSample (*)(float x, float z);

RunState& world_of(FieldFunction field) {
    static RunState run;
    std::memset(&run, 0, sizeof run);
    run.view_radius = 25;
    for (int cz = -4; cz < 4; ++cz) {
        for (int cx = -4; cx < 4; ++cx) {
            Chunk& chunk = run.world.chunks[(cz & 7) * 8 + (cx & 7)];
            chunk.x = cx;
            chunk.z = cz;
            chunk.valid = 1;
            for (int gz = 0; gz < kSampleSide; ++gz) {
                for (int gx = 0; gx < kSampleSide; ++gx) {
                    chunk.samples[gz * kSampleSide + gx] = field(16.0f * cx + 0.5f * gx, 16.0f * cz + 0.5f * gz);
                }
            }
        }
    }
    set_view_world(&run);
    return run;
}

FieldSample open_room(float, float) { return {4.0f, 3.0f}; }
FieldSample high_hall(float, float) { return {4.0f, 60.0f}; }
FieldSample wall_at_x5(float x, float) { return {5.0f - x, 4.0f}; }     // wall from x = 5 on
FieldSample wall_at_x18(float x, float) { return {18.0f - x, 4.0f}; }
FieldSample wall_below_x_3(float x, float) { return {x + 3.0f, 4.0f}; }  // wall up to x = -3

Camera camera_at(const RunState& run, Vec3 eye, float yaw, float pitch, float aspect = 1.0f) {
    Player player = {eye, yaw, pitch};
    Camera camera;
    build_camera(camera, player, run, aspect);
    return camera;
}

TEST(MinQuadratic, EndsAndInnerVertex) {
    struct Case {
        float q0, q1, q2, d, expected;
    };
    const Case cases[] = {
        {1.0f, -2.0f, 1.0f, 3.0f, 0.0f},   // vertex at s = 1 inside
        {1.0f, -2.0f, 1.0f, 0.5f, 0.25f},  // vertex beyond the interval: value at d
        {2.0f, 1.0f, 1.0f, 4.0f, 2.0f},    // rising: the start
        {2.0f, -1.0f, -1.0f, 1.0f, 0.0f},  // falling concave: the end
        {5.0f, -3.0f, 0.0f, 1.0f, 2.0f},   // a line
    };
    for (const Case& k : cases) EXPECT_NEAR(min_quadratic(k.q0, k.q1, k.q2, k.d), k.expected, 1e-6f);
}

TEST(CastViewRay, StraightDownHitsTheFloorStraightUpTheCeiling) {
    RunState& run = world_of(open_room);
    Camera down = camera_at(run, {0.3f, 1.65f, 0.7f}, 0.4f, -1.5707964f);
    RaySample floor = cast_view_ray(down, 0.0f, 0.0f);
    EXPECT_EQ(floor.surface, kSurfaceFloor);
    EXPECT_NEAR(last_ray_depth(), 1.65f, 1e-4f);
    Camera up = camera_at(run, {0.3f, 1.65f, 0.7f}, 0.4f, 1.5707964f);
    RaySample ceiling = cast_view_ray(up, 0.0f, 0.0f);
    EXPECT_EQ(ceiling.surface, kSurfaceCeiling);
    EXPECT_NEAR(last_ray_depth(), 1.35f, 1e-4f);
    // Lit by the lamp at the eye, head on: warm stone, brighter on the nearer floor.
    EXPECT_GT(floor.r, ceiling.r);
    EXPECT_NEAR(floor.g / floor.r, 106.0f / 113.0f, 1e-5f);
}

TEST(CastViewRay, WallFacesAreHitJustBeyondOpennessZero) {
    struct Case {
        FieldFunction field;
        float yaw;
        float wall_x;
        int32_t surface;
    };
    const Case cases[] = {
        {wall_at_x5, 1.5707964f, 5.0f, kSurfaceFacingMinusX},       // looking +x at a face towards -x
        {wall_below_x_3, -1.5707964f, -3.0f, kSurfaceFacingPlusX},  // looking -x
    };
    for (const Case& k : cases) {
        RunState& run = world_of(k.field);
        Camera camera = camera_at(run, {0.1f, 1.0f, 0.2f}, k.yaw, 0.0f);
        RaySample hit = cast_view_ray(camera, 0.0f, 0.0f);
        EXPECT_EQ(hit.surface, k.surface);
        float t = last_ray_depth();
        Vec3 d = view_direction(camera, 0.0f, 0.0f);
        float hit_x = camera.x + t * d.x;
        float beyond = (hit_x - k.wall_x) * (d.x > 0.0f ? 1.0f : -1.0f);
        EXPECT_GE(beyond, 0.0f);
        EXPECT_LE(beyond, 0.0001f);
    }
}

TEST(CastViewRay, OpenSpaceToTheViewRadiusIsAMiss) {
    RunState& run = world_of(high_hall);
    Camera camera = camera_at(run, {0.0f, 1.65f, 3.5f}, 0.9f, 0.0f);
    RaySample miss = cast_view_ray(camera, 0.0f, 0.0f);
    EXPECT_EQ(miss.surface, kSurfaceNone);
    EXPECT_EQ(miss.r, 2.0f);
    EXPECT_EQ(miss.g, 3.0f);
    EXPECT_EQ(miss.b, 7.0f);
    EXPECT_EQ(last_ray_depth(), 10000.0f);
    // With no world at all every ray gives the void.
    set_view_world(nullptr);
    EXPECT_EQ(cast_view_ray(camera, 0.0f, -0.9f).surface, kSurfaceNone);
    EXPECT_EQ(last_ray_depth(), 10000.0f);
}

TEST(CastViewRay, ViewRadiusZeroMarchesNothing) {
    RunState& run = world_of(open_room);
    run.view_radius = 0;
    Camera camera = camera_at(run, {0.0f, 1.65f, 3.5f}, 0.0f, -1.5707964f);
    EXPECT_EQ(cast_view_ray(camera, 0.0f, 0.0f).surface, kSurfaceNone);
}

TEST(CastViewRay, UnloadedChunksAreAFlatAmbientWall) {
    RunState& run = world_of(high_hall);
    // 60 units along +x from x = 50: the loaded chunks end at x = 64, 14 units away.
    Camera camera = camera_at(run, {50.0f, 1.65f, 10.2f}, 1.5707964f, 0.0f);
    RaySample edge = cast_view_ray(camera, 0.0f, 0.0f);
    EXPECT_EQ(edge.surface, kSurfaceFacingPlusZ);
    float t = last_ray_depth();
    EXPECT_NEAR(t, 14.0f, 0.01f);
    // Brightness = grain * 0.22 * fog with grain one of 0.8 + 0.016 * k, k < 23.
    float fog = 0.32f + 0.68f / (1.0f + 0.035f * t * t);
    float grain = edge.r / (113.0f * 0.22f * fog);
    float k = (grain - 0.8f) / 0.016f;
    EXPECT_NEAR(k, std::round(k), 1e-3f);
    EXPECT_GE(std::round(k), 0.0f);
    EXPECT_LE(std::round(k), 22.0f);
}

TEST(CastViewRay, SpeckleFloorsNegativeCoordinates) {
    // Straight down onto the floor just left and right of x = 0. With truncation both
    // points would share lattice cell 0 and get the same grain.
    RunState& run = world_of(open_room);
    int differing = 0;
    for (float z : {0.3f, 1.1f, 2.7f}) {
        RaySample left = cast_view_ray(camera_at(run, {-0.01f, 1.65f, z}, 0.0f, -1.5707964f), 0.0f, 0.0f);
        RaySample right = cast_view_ray(camera_at(run, {0.01f, 1.65f, z}, 0.0f, -1.5707964f), 0.0f, 0.0f);
        if (left.r != right.r) ++differing;
        // Points within one lattice cell share the grain.
        RaySample near_right = cast_view_ray(camera_at(run, {0.05f, 1.65f, z}, 0.0f, -1.5707964f), 0.0f, 0.0f);
        EXPECT_EQ(near_right.r, right.r);
    }
    EXPECT_GE(differing, 2);
}

// The ring of radius 20 around the start, the eye 10 units from its centre.
struct RingScene {
    RunState& run;
    Camera camera;
};

RingScene ring_scene(FieldFunction field, float gate_opening, Vec3 eye, float yaw, float pitch) {
    RunState& run = world_of(field);
    run.ring_radius = 20.0f;
    run.gate_opening = gate_opening;
    return {run, camera_at(run, eye, yaw, pitch)};
}

TEST(CastViewRay, RingWinsWhenNearerAndShowsStripesFromInside) {
    RingScene scene = ring_scene(high_hall, 0.0f, {0.0f, 1.65f, 13.5f}, 0.0f, 0.0f);
    ASSERT_EQ(scene.camera.ring_radius, 20.0f);
    for (float sx = -0.5f; sx <= 0.5f; sx += 0.05f) {
        RaySample hit = cast_view_ray(scene.camera, sx, 0.1f);
        ASSERT_TRUE(hit.surface == kSurfaceRingEven || hit.surface == kSurfaceRingOdd) << sx;
        Vec3 d = view_direction(scene.camera, sx, 0.1f);
        float t = last_ray_depth();
        Vec3 p = {scene.camera.x + t * d.x, scene.camera.y + t * d.y, scene.camera.z + t * d.z};
        EXPECT_NEAR(p.x * p.x + (p.z - 3.5f) * (p.z - 3.5f), 400.0f, 0.01f);
        // Seen along z, the wall's normal is mostly along z: stripes follow x.
        int parity = floor_to_int(4.0f * p.x) & 1;
        EXPECT_EQ(hit.surface, kSurfaceRingEven + parity) << sx;
        // The normal faces the eye: lit by the lamp well above ambient.
        float brightness = hit.r / (parity ? 0.7f * 105.0f : 1.3f * 105.0f);
        EXPECT_GT(brightness, 0.22f * 1.152f);
    }
}

TEST(CastViewRay, NearerWallBeatsTheRing) {
    // A wall from x = 5 and a ring 20 from the start: looking +x the wall is nearer.
    RingScene scene = ring_scene(wall_at_x5, 0.0f, {0.0f, 1.0f, 13.5f}, 1.5707964f, 0.0f);
    EXPECT_EQ(cast_view_ray(scene.camera, 0.0f, 0.0f).surface, kSurfaceFacingMinusX);
    EXPECT_NEAR(last_ray_depth(), 5.0f, 0.001f);
}

TEST(CastViewRay, RingBeatsAFartherWall) {
    // Looking +x from 10 units inside a ring of 20: the ring at x = 17.32, the wall at 18.
    RingScene scene = ring_scene(wall_at_x18, 0.0f, {0.0f, 1.0f, 13.5f}, 1.5707964f, 0.0f);
    RaySample hit = cast_view_ray(scene.camera, 0.0f, 0.0f);
    EXPECT_TRUE(hit.surface == kSurfaceRingEven || hit.surface == kSurfaceRingOdd) << hit.surface;
    EXPECT_NEAR(last_ray_depth(), 17.320508f, 0.001f);
}

TEST(CastViewRay, AtAnEqualDistanceTheMarchWins) {
    // The eye on the ring's cylinder, looking along it: the ring is met at t = 0.
    RingScene on_floor = ring_scene(high_hall, 0.0f, {20.0f, 0.0f, 3.5f}, 0.0f, 0.0f);
    ASSERT_EQ(intersect_ring(on_floor.camera, view_direction(on_floor.camera, 0.0f, 0.0f)), 0.0f);
    // With the eye on the floor the march hits the floor at t = 0 too, and wins.
    EXPECT_EQ(cast_view_ray(on_floor.camera, 0.0f, 0.0f).surface, kSurfaceFloor);
    EXPECT_EQ(last_ray_depth(), 0.0f);
    // Above the floor the march meets nothing before the ring, which is then seen.
    RingScene above = ring_scene(high_hall, 0.0f, {20.0f, 0.5f, 3.5f}, 0.0f, 0.0f);
    RaySample ring = cast_view_ray(above.camera, 0.0f, 0.0f);
    EXPECT_TRUE(ring.surface == kSurfaceRingEven || ring.surface == kSurfaceRingOdd) << ring.surface;
    EXPECT_EQ(last_ray_depth(), 0.0f);
}

TEST(CastViewRay, RayPassesUnderARaisedGate) {
    RingScene scene = ring_scene(high_hall, 2.0f, {0.0f, 1.0f, 13.5f}, 0.0f, 0.0f);
    // Level at height 1: under the lower edge at 2, and nothing else within reach.
    EXPECT_EQ(cast_view_ray(scene.camera, 0.0f, 0.0f).surface, kSurfaceNone);
    // Tilted up, the same direction meets the wall above the edge.
    RaySample above = cast_view_ray(scene.camera, 0.0f, 0.3f);
    EXPECT_TRUE(above.surface == kSurfaceRingEven || above.surface == kSurfaceRingOdd);
    // The gate closed again: the level ray stops at the ring.
    RingScene closed = ring_scene(high_hall, 0.0f, {0.0f, 1.0f, 13.5f}, 0.0f, 0.0f);
    RaySample blocked = cast_view_ray(closed.camera, 0.0f, 0.0f);
    EXPECT_TRUE(blocked.surface == kSurfaceRingEven || blocked.surface == kSurfaceRingOdd);
    EXPECT_NEAR(last_ray_depth(), 10.0f, 0.001f);
}

TEST(IntersectRing, AcceptsOnlyHitsInReachAndAboveTheEdge) {
    RingScene scene = ring_scene(high_hall, 0.0f, {0.0f, 1.65f, 13.5f}, 0.0f, 0.0f);
    EXPECT_NEAR(intersect_ring(scene.camera, {0.0f, 0.0f, 1.0f}), 10.0f, 1e-4f);
    EXPECT_EQ(intersect_ring(scene.camera, {0.0f, 0.0f, -1.0f}), -1.0f) << "beyond reach";
    scene.run.view_radius = 40;
    EXPECT_NEAR(intersect_ring(scene.camera, {0.0f, 0.0f, -1.0f}), 30.0f, 1e-4f);
    EXPECT_EQ(intersect_ring(scene.camera, {0.0f, 1.0f, 0.0f}), -1.0f) << "vertical";
    // From outside: the near side first.
    RingScene outside = ring_scene(high_hall, 0.0f, {0.0f, 1.65f, 33.5f}, 3.1415927f, 0.0f);
    EXPECT_NEAR(intersect_ring(outside.camera, {0.0f, 0.0f, -1.0f}), 10.0f, 1e-4f);
    EXPECT_EQ(intersect_ring(outside.camera, {1.0f, 0.0f, 0.0f}), -1.0f) << "passes by";
}

}  // namespace

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FieldReads, MarchReadsTheSamePatchAsTheWorldQuery) {
    // The real world of a new game, its loaded window and the unloaded land around it.
    static RunState run;
    static Player player;
    new_game(run, player);
    int compared = 0;
    for (int32_t hz = -140; hz < 140; ++hz) {
        for (int32_t hx = -140; hx < 140; ++hx) {
            FieldPatch fast = cell_centre_patch(run.world, hx, hz);
            FieldPatch query = sample_field_patch(run.world, static_cast<float>(hx) * 0.5f + 0.25f,
                                                  static_cast<float>(hz) * 0.5f + 0.25f);
            ASSERT_EQ(std::memcmp(&fast, &query, sizeof fast), 0) << hx << ", " << hz;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 280 * 280);
}

TEST(FieldReads, VaultHeightIsTheWorldsCeilingHeight) {
    for (float openness : {-2.0f, -0.0f, 0.0f, 0.013f, 0.25f, 0.5f, 0.999f, 1.0f, 3.7f}) {
        for (float ceiling : {1.6f, 3.0f, 4.37f, 6.0f, 18.0f}) {
            EXPECT_TRUE(same_bits(vault_height(openness, ceiling), ceiling_height(openness, ceiling)))
                << openness << ", " << ceiling;
        }
    }
}

}  // namespace

namespace {

// Rays cast four at a time must give exactly what one at a time gives, for every kind of
// hit: a new game's start, a long passage, the first ring's gate, the open land beyond the
// last ring, and a pose beyond the range of the march's integer cell indices.
TEST(CastViewRays, MatchOneRayAtATimeBitForBit) {
    static RunState run;
    static Player player;
    struct Pose {
        float x, z, yaw, pitch, gate;
    };
    const Pose poses[] = {{0.0f, 3.5f, 0.0f, -0.18f, 0.0f},  {-13.5f, 6.5f, 0.0f, 0.0f, 0.0f},
                          {0.0f, 149.5f, 0.25f, 0.0f, 0.0f}, {0.0f, 149.5f, -0.3f, 0.4f, 2.5f},
                          {0.5f, 1003.0f, 0.2f, 0.1f, 0.0f}, {3.0f, 1020.0f, 2.0f, -0.5f, 0.0f},
                          {5.3f, -7.1f, -2.2f, -1.5f, 0.0f}, {1.5e6f, -1.2e6f, 1.0f, -0.2f, 0.0f}};
    constexpr int kCount = 203;  // not a multiple of four
    float sx[kCount];
    float sy[kCount];
    for (int i = 0; i < kCount; ++i) {
        sx[i] = static_cast<float>(i % 29) / 14.0f - 1.0f;
        sy[i] = 1.0f - static_cast<float>(i / 29) / 3.5f;
    }
    for (const Pose& pose : poses) {
        new_game(run, player);
        place_player(run, player, pose.x, pose.z, pose.yaw, pose.pitch);
        run.gate_opening = pose.gate;
        set_view_world(&run);
        Camera camera;
        build_camera(camera, player, run, 200.0f / 120.0f);
        RaySample batch[kCount];
        float depths[kCount];
        cast_view_rays(camera, kCount, sx, sy, batch, depths);
        int hits = 0;
        for (int i = 0; i < kCount; ++i) {
            RaySample single = cast_view_ray(camera, sx[i], sy[i]);
            ASSERT_EQ(std::memcmp(&single, &batch[i], sizeof single), 0) << pose.x << ", " << pose.z << " ray " << i;
            ASSERT_TRUE(same_bits(last_ray_depth(), depths[i])) << pose.x << ", " << pose.z << " ray " << i;
            hits += single.surface != kSurfaceNone;
        }
        EXPECT_GT(hits, 0) << pose.x << ", " << pose.z;
    }
}

}  // namespace
