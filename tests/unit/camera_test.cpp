/*
 * Checks the camera built from a player's pose and a run record, and the view rays taken from it.
 * The helpers build a camera at one fixed eye point over a zeroed run, so the axis and ray tests
 * depend on yaw, pitch and aspect alone. The ring test fills in the run record itself, because the
 * ring kept in the camera depends on the player's distance from the ring centre.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/records.h"
#include "render/camera.h"

namespace {

// A zeroed run record; static, because it is far too large for a test's stack.
RunState& fresh_run() {
    static RunState run;
    // Each call wipes the one shared record, so a reference from an earlier call sees its fields
    // return to zero.
    std::memset(&run, 0, sizeof run);
    return run;
}

void expect_vec_near(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Camera camera_for(float yaw, float pitch, float aspect = 1.0f) {
    Player player = {{1.0f, 1.65f, 2.0f}, yaw, pitch};
    Camera camera;
    build_camera(camera, player, fresh_run(), aspect);
    return camera;
}

TEST(BuildCamera, AxesFollowYaw) {
    Camera level = camera_for(0.0f, 0.0f);
    expect_vec_near(level.forward, {0.0f, 0.0f, 1.0f}, 1e-5f);
    expect_vec_near(level.right, {1.0f, 0.0f, 0.0f}, 1e-5f);
    expect_vec_near(level.up, {0.0f, 1.0f, 0.0f}, 1e-5f);
    // A quarter turn takes forward from +z to +x and right from +x to -z.
    Camera turned = camera_for(1.5707964f, 0.0f);
    expect_vec_near(turned.forward, {1.0f, 0.0f, 0.0f}, 1e-5f);
    expect_vec_near(turned.right, {0.0f, 0.0f, -1.0f}, 1e-5f);
    EXPECT_EQ(turned.x, 1.0f);
    EXPECT_EQ(turned.y, 1.65f);
    EXPECT_EQ(turned.z, 2.0f);
}

TEST(BuildCamera, AxesStayOrthonormalWhenPitched) {
    for (float yaw : {-2.5f, -0.7f, 0.3f, 2.9f}) {
        // The last pitch looks straight up, where forward is vertical and right must still be a
        // horizontal unit axis.
        for (float pitch : {-1.2f, -0.18f, 0.6f, 1.5707964f}) {
            Camera c = camera_for(yaw, pitch);
            auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
            EXPECT_NEAR(dot(c.forward, c.forward), 1.0f, 1e-4f);
            EXPECT_NEAR(dot(c.up, c.up), 1.0f, 1e-4f);
            EXPECT_NEAR(dot(c.forward, c.right), 0.0f, 1e-5f);
            EXPECT_NEAR(dot(c.forward, c.up), 0.0f, 1e-5f);
            EXPECT_NEAR(dot(c.right, c.up), 0.0f, 1e-5f);
            EXPECT_EQ(c.right.y, 0.0f);
            EXPECT_GE(c.up.y, 0.0f);  // up leans back when looking up
        }
    }
}

TEST(ViewDirection, CentreAndCornerOfTheScreen) {
    Camera c = camera_for(0.8f, -0.3f, 100.0f / 60.0f);
    Vec3 centre = view_direction(c, 0.0f, 0.0f);
    expect_vec_near(centre, c.forward, 0.0f);
    Vec3 corner = view_direction(c, -1.0f, 1.0f);
    // The corner offsets are 0.64 times the aspect sideways and 0.64 upwards: 0.64 * 100 / 60 =
    // 1.0666667, negative on the left edge.
    float a = -1.0666667f;
    float b = 0.64f;
    expect_vec_near(corner,
                    {c.forward.x + a * c.right.x + b * c.up.x, c.forward.y + a * c.right.y + b * c.up.y,
                     c.forward.z + a * c.right.z + b * c.up.z},
                    1e-6f);
    // Its component along forward is 1: the ray parameter is planar depth.
    float along = corner.x * c.forward.x + corner.y * c.forward.y + corner.z * c.forward.z;
    // Right and up are perpendicular to forward, so the corner offsets add nothing to this dot
    // product.
    EXPECT_NEAR(along, 1.0f, 1e-4f);
}

TEST(BuildCamera, RingIsTestedOnlyWithinViewRadiusPlusOne) {
    struct Case {
        float ring;
        float x;
        float z;
        float expected_ring;
    };
    // Distances run from (0, 3.5). With view radius 25 the band is 150 ± 26, and both ends, 124
    // and 176, belong to it.
    const Case cases[] = {
        {150.0f, 0.0f, 127.5f, 150.0f},   // 124 from the centre: inner end of the band
        {150.0f, 0.0f, 127.0f, 0.0f},     // 123.5: outside the band
        {150.0f, 0.0f, 179.5f, 150.0f},   // 176: outer end of the band
        {150.0f, 0.0f, 180.0f, 0.0f},     // 176.5
        {150.0f, 150.0f, 3.5f, 150.0f},   // on the ring, along x
        {0.0f, 0.0f, 153.5f, 0.0f},       // no ring at all
        {500.0f, 0.0f, 153.5f, 0.0f},     // the current ring is far away
    };
    for (const Case& k : cases) {
        Player player = {{k.x, 1.65f, k.z}, 0.0f, 0.0f};
        RunState& run = fresh_run();
        run.view_radius = 25;
        run.ring_radius = k.ring;
        Camera camera;
        build_camera(camera, player, run, 2.0f);
        EXPECT_EQ(camera.ring_radius, k.expected_ring) << k.ring << " at " << k.x << ", " << k.z;
        if (k.expected_ring != 0.0f) {
            float dz = k.z - 3.5f;
            EXPECT_EQ(camera.ring_distance_sq, dz * dz + k.x * k.x);
        }
    }
}

}  // namespace
