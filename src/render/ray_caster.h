#pragma once
#include "render/camera.h"
#include "render/ray_sample.h"
#include "render/vec3.h"

struct RunState;

// Depth reported for a ray that met nothing.
constexpr float kNoDepth = 10000.0f;

// The view rays' link to the world and their last result. Process lifetime, main thread
// only: render_frame sets world at the start of each frame; every cast_view_ray writes
// last_ray_depth (10000 when nothing was hit, else the planar depth of the hit).
struct RayCaster {
    const RunState* world;
    float last_ray_depth;
};
extern RayCaster ray_caster;

// Minimum of q0 + q1 * s + q2 * s^2 over s in [0, d].
float min_quadratic(float q0, float q1, float q2, float d);

// Ray parameter of the nearest admissible hit on the ring wall (within the view radius,
// above the gate's lower edge), or -1.
float intersect_ring(const Camera& camera, Vec3 direction);

// What the eye sees through screen point (sx, sy): the lit colour and surface of the first
// floor, wall, ceiling or ring wall point along the ray, or kVoidColour. Sets
// ray_caster.last_ray_depth.
RaySample cast_view_ray(const Camera& camera, float sx, float sy);
