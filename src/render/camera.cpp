#include "render/camera.h"

#include "core/records.h"
#include "core/scalar_math.h"
#include "world/chunk_cache.h"

namespace {

// Keeps the ring for this frame only when the eye is within view_radius + 1 of it, so
// frames far from the ring skip the cylinder test for every ray.
void attach_ring(Camera& camera, const RunState& run) {
    camera.ring_radius = 0.0f;
    camera.ring_distance_sq = 0.0f;
    float radius = run.ring_radius;
    if (!(radius > 0.0f)) return;
    float reach = static_cast<float>(run.view_radius);
    float dz = camera.z - kStartZ;
    float dx = camera.x - kStartX;
    float d2 = dz * dz + dx * dx;
    float inner = radius - reach - 1.0f;
    float outer = radius + reach + 1.0f;
    if (inner * inner <= d2 && d2 <= outer * outer) {
        camera.ring_radius = radius;
        camera.ring_distance_sq = d2;
    }
}

}  // namespace

void build_camera(Camera& camera, const Player& player, const RunState& run, float aspect) {
    float sy = fast_sin(player.yaw);
    float cy = fast_cos(player.yaw);
    float sp = fast_sin(player.pitch);
    float cp = fast_cos(player.pitch);
    camera.x = player.pos.x;
    camera.y = player.pos.y;
    camera.z = player.pos.z;
    camera.forward = {cp * sy, sp, cp * cy};
    camera.right = {cy, 0.0f, -sy};
    camera.up = {-sy * sp, cp, -cy * sp};
    camera.aspect = aspect;
    attach_ring(camera, run);
}
