#pragma once
#include <algorithm>
#include <cstdint>

#include "core/vec3.h"
#include "render/camera.h"
#include "render/ray_sample.h"
#include "world/world_queries.h"

struct RunState;
struct ChunkCache;
struct FieldPatch;

// Depth reported for a ray that met nothing.
constexpr float kNoDepth = kNothingHit;

// The world the view rays are cast into from now on; null for none, which makes every ray
// a miss. Main thread only, never while a frame's rays are being cast: render_frame sets
// its game's run at the start of each frame.
void set_view_world(const RunState* world);

// Planar depth of the hit of the last ray cast by cast_view_ray or cast_view_rays, or
// kNoDepth when it met nothing (or none was cast yet).
float last_ray_depth();

// ceiling_height of the world queries computed the same way, here so that the march's
// inner loop can inline it; both agree bit for bit.
inline float vault_height(float openness, float ceiling) {
    float a = std::min(1.0f, std::max(0.0f, openness));
    return 1.6f + (ceiling - 1.6f) * a * (2.0f - a);
}

// The patch the march reads for half-unit cell (hx, hz), whose lower corner is
// (hx / 2, hz / 2): sample_field_patch at the cell's centre, read without the search.
FieldPatch cell_centre_patch(const ChunkCache& cache, int32_t hx, int32_t hz);

// Lets the rays of one frame share the field patches they read around the camera.
// Between the two calls the world's field must not change.
void open_patch_table(const Camera& camera);
void close_patch_table();

// open_patch_table in three steps, so that several threads can fill the rows: prepare
// returns the number of rows to fill (0 when the table is not used for this camera);
// each row is filled once, by any thread; publish makes the table visible to the rays
// once every row is filled. Main thread for prepare and publish.
int prepare_patch_table(const Camera& camera);
void fill_patch_table_row(int row);
void publish_patch_table();

// Makes the batch march use 4 (SSE2) or 8 (AVX2) lanes; false, and nothing changed, for
// another width or for 8 where the processor lacks AVX2. Both give the same results.
bool select_march_lanes(int lanes);

// Minimum of q0 + q1 * s + q2 * s^2 over s in [0, d].
float min_quadratic(float q0, float q1, float q2, float d);

// Ray parameter of the nearest admissible hit on the ring wall (within the view radius,
// above the gate's lower edge), or -1.
float intersect_ring(const Camera& camera, Vec3 direction);

// What the eye sees through screen point (sx, sy): the lit colour and surface of the first
// floor, wall, ceiling or ring wall point along the ray, or kVoidColour. Sets
// last_ray_depth.
RaySample cast_view_ray(const Camera& camera, float sx, float sy);

// cast_view_ray for count screen points at once, bit for bit the same results; the depth
// of each hit goes to depths (kNoDepth for a miss), and last_ray_depth ends as the last one.
void cast_view_rays(const Camera& camera, int count, const float* sx, const float* sy, RaySample* samples,
                    float* depths);

// cast_view_rays for render worker `worker` (0..kMaxRenderWorkers-1) on that worker's own
// scratch; leaves last_ray_depth alone, so that workers can cast at the same time.
void cast_view_rays_on(const Camera& camera, int worker, int count, const float* sx, const float* sy,
                       RaySample* samples, float* depths);
