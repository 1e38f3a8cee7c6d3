#pragma once
#include <cstddef>

#include "core/vec3.h"

struct Player;
struct RunState;

// Tangent of half the vertical field of view; the triangle projection uses it too, so
// that models line up with the ray-cast scene.
constexpr float kViewSlope = 0.64f;

// The view of one frame. Built once per frame by render_frame from the Player's pose and
// read by every view ray of that frame; lives in the caller's storage for that frame.
struct Camera {
    float x;  // eye position
    float y;
    float z;
    Vec3 forward;            // unit view direction
    Vec3 right;              // unit screen-right axis, always horizontal
    Vec3 up;                 // unit screen-up axis
    float aspect;            // width / (height * 2): a console cell is twice as tall as wide
    float ring_radius;       // ring wall radius when the ring is within reach, else 0
    float ring_distance_sq;  // squared horizontal eye distance to the ring's centre
};
static_assert(sizeof(Camera) == 15 * sizeof(float));
static_assert(offsetof(Camera, forward) == 12 && offsetof(Camera, right) == 24 && offsetof(Camera, up) == 36);
static_assert(offsetof(Camera, aspect) == 48 && offsetof(Camera, ring_radius) == 52);
static_assert(offsetof(Camera, ring_distance_sq) == 56);

// Fills the camera from the player's pose; the ring is kept only when the eye is within
// view_radius + 1 of it horizontally.
void build_camera(Camera& camera, const Player& player, const RunState& run, float aspect);

// Direction of the view ray through screen point (sx, sy): sx -1 left .. +1 right, sy +1
// top .. -1 bottom. Not normalised: its component along forward is 1, so a ray parameter
// equals planar depth.
inline Vec3 view_direction(const Camera& camera, float sx, float sy) {
    float a = sx * camera.aspect * kViewSlope;
    float b = sy * kViewSlope;
    return {camera.forward.x + a * camera.right.x + b * camera.up.x,
            camera.forward.y + a * camera.right.y + b * camera.up.y,
            camera.forward.z + a * camera.right.z + b * camera.up.z};
}
