#include "render/ray_caster.h"

#include <cstdint>

#include "game/records.h"
#include "render/scalar_math.h"
#include "world/chunk_cache.h"
#include "world/world_queries.h"

RayCaster ray_caster;

namespace {

constexpr int kMaxMarchSteps = 512;
constexpr int kBisections = 7;
constexpr float kCellSize = 0.5f;
constexpr float kOpenLandCeiling = 18.0f;
constexpr float kOpenLandRadiusSq = 1008016.0f;  // 1004 squared
constexpr Vec3 kStoneColour = {113.0f, 106.0f, 91.0f};
constexpr Vec3 kRingColour = {105.0f, 130.0f, 150.0f};

enum class HitKind { kNone, kFloor, kWall, kCeiling, kRing };

float min_of(float a, float b) { return b < a ? b : a; }
float max_of(float a, float b) { return b > a ? b : a; }
float abs_of(float a) { return a < 0.0f ? -a : a; }

// A field along the ray inside one half-unit cell: value(s) = c0 + c1 * s + c2 * s^2 with
// s measured from where the ray entered the cell. Exact, because the field is bilinear.
struct Quadratic {
    float c0;
    float c1;
    float c2;
    float at(float s) const { return c0 + c1 * s + c2 * (s * s); }
    float slope_at(float s) const { return c1 + 2.0f * c2 * s; }
};

Quadratic along_ray(float value, float d_dx, float d_dz, float d_dxdz, float l, float m, Vec3 d) {
    return {value + d_dx * l + d_dz * m + d_dxdz * l * m, (d_dxdz * m + d_dx) * d.x + (d_dxdz * l + d_dz) * d.z,
            d.x * d_dxdz * d.z};
}

// The march's view of the ray: fixed per ray.
struct Ray {
    Vec3 eye;
    Vec3 dir;
    float length;  // |dir|
    float floor_level;
    float inverse_x;  // 1 / |dir.x|, or 0 when the ray never crosses an x boundary
    float inverse_z;
};

// The cell the march is in, with both fields as quadratics in s = t - entry.
struct MarchCell {
    float entry;
    float exit;
    Quadratic openness;
    Quadratic ceiling;
};

// Lower corner of the half-unit cell holding coordinate p; on a boundary a ray running
// towards smaller values belongs to the cell below.
float cell_origin(float p, float dir, float length) {
    float origin = floor_float(2.0f * p) / 2.0f;
    if (dir < 0.0f && p - origin < 0.00001f * (-dir) / length) origin -= kCellSize;
    return origin;
}

float time_to_cell_edge(float p, float origin, float dir, float inverse) {
    if (inverse == 0.0f) return kNoDepth;
    return (dir > 0.0f ? (origin + kCellSize - p) : (p - origin)) * inverse;
}

void enter_cell(MarchCell& cell, const Ray& ray, const ChunkCache& cache, float t, Vec3 p) {
    float x0 = cell_origin(p.x, ray.dir.x, ray.length);
    float z0 = cell_origin(p.z, ray.dir.z, ray.length);
    FieldPatch patch = sample_field_patch(cache, x0 + 0.25f, z0 + 0.25f);
    float l = p.x - x0 - 0.25f;
    float m = p.z - z0 - 0.25f;
    cell.openness = along_ray(patch.openness, patch.openness_dx, patch.openness_dz, patch.openness_dxdz, l, m, ray.dir);
    cell.ceiling = along_ray(patch.ceiling, patch.ceiling_dx, patch.ceiling_dz, patch.ceiling_dxdz, l, m, ray.dir);
    float tx = time_to_cell_edge(p.x, x0, ray.dir.x, ray.inverse_x);
    float tz = time_to_cell_edge(p.z, z0, ray.dir.z, ray.inverse_z);
    cell.entry = t;
    cell.exit = t + min_of(tx, tz);
}

// A step of length x from the current point is safe when the openness stays above 0 and
// the ray stays below the vaulted ceiling all the way.
struct StepProof {
    float openness;
    float openness_slope;
    float openness_curve;
    float ceiling;
    float ceiling_slope;
    float ceiling_curve;
    float climb;  // upward speed of the ray, 0 when it descends
    float height;
    bool safe(float x) const {
        float least_openness = min_quadratic(openness, openness_slope, openness_curve, x);
        if (!(least_openness > 0.0f)) return false;
        float least_ceiling = min_quadratic(ceiling, ceiling_slope, ceiling_curve, x);
        return ceiling_height(least_openness, least_ceiling) >= x * climb + height;
    }
};

bool beyond_open_land_reach(const Ray& ray, Vec3 p, float height, float ceiling, float t, float limit) {
    if (ceiling != kOpenLandCeiling) return false;
    float dz = p.z - kStartZ;
    float dx = p.x - kStartX;
    if (dx * dx + dz * dz < kOpenLandRadiusSq) return false;
    if (ray.dir.x * dx + ray.dir.z * dz < 0.0f) return false;
    float height_at_limit = height + (limit - t) * ray.dir.y;
    return height_at_limit > 0.0f && height_at_limit < kOpenLandCeiling;
}

struct MarchResult {
    HitKind kind;
    float t;
};

// Walks the ray cell by cell with steps proved not to cross the floor, a wall or the
// ceiling; bisects only where the bound is not proved. Bounded by 512 steps and the limit.
MarchResult march(const Ray& ray, const RunState& world, float limit) {
    const MarchResult miss = {HitKind::kNone, -1.0f};
    const float boundary_slack = 0.000001f / ray.length;
    const float min_step = 0.00002f / ray.length;
    MarchCell cell = {};
    cell.exit = -1.0f;
    float t = 0.0f;
    for (int steps = 0;;) {
        if (t > limit) return miss;
        Vec3 p = {ray.eye.x + t * ray.dir.x, ray.eye.y + t * ray.dir.y, ray.eye.z + t * ray.dir.z};
        float height = p.y - ray.floor_level;
        if (t >= cell.exit - boundary_slack) enter_cell(cell, ray, world.world, t, p);
        float s = t - cell.entry;
        float openness = cell.openness.at(s);
        float ceiling = cell.ceiling.at(s);
        float headroom = ceiling_height(openness, ceiling);
        if (height <= 0.0f) return {HitKind::kFloor, t};
        if (openness <= 0.0f) return {HitKind::kWall, t};
        if (height >= headroom) return {HitKind::kCeiling, t};
        if (beyond_open_land_reach(ray, p, height, headroom, t, limit)) return miss;

        float slope = cell.openness.slope_at(s);
        float step = min_of(cell.exit - t, limit - t);
        float fall = max_of(0.0f, -min_of(slope, slope + 2.0f * cell.openness.c2 * step));
        if (fall > 0.000001f) step = min_of(step, openness / fall);
        if (ray.dir.y < -0.00001f) step = min_of(step, height / -ray.dir.y);
        float climb = max_of(ray.dir.y, 0.0f);
        if (climb > 0.00001f) step = min_of(step, (headroom - height) / climb);

        StepProof proof = {openness, slope, cell.openness.c2, ceiling, cell.ceiling.slope_at(s), cell.ceiling.c2,
                           climb, height};
        if (!proof.safe(step)) {
            float lo = 0.0f;
            float hi = step;
            for (int i = 0; i < kBisections; ++i) {
                float mid = (lo + hi) / 2.0f;
                if (proof.safe(mid)) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            step = lo;
        }
        if (step >= limit - t) return miss;
        t = t + max_of(step, min_step);
        if (++steps == kMaxMarchSteps) return miss;
    }
}

Vec3 normalised(Vec3 v) {
    float length = max_of(fast_sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.0001f);
    return {v.x / length, v.y / length, v.z / length};
}

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 surface_normal(HitKind kind, Vec3 p, Vec3 dir, const Camera& camera, const RunState& world) {
    if (kind == HitKind::kFloor) return {0.0f, 1.0f, 0.0f};
    if (kind == HitKind::kRing) {
        Vec3 n = {(kStartX - p.x) / camera.ring_radius, 0.0f, (kStartZ - p.z) / camera.ring_radius};
        if (dot(n, dir) > 0.0f) n = {-n.x, -n.y, -n.z};
        return n;
    }
    FieldPatch patch = sample_field_patch(world.world, p.x, p.z);
    if (kind == HitKind::kWall) return normalised({patch.openness_dx, 0.0f, patch.openness_dz});
    float a = min_of(max_of(patch.openness, 0.0f), 1.0f);
    float vault = (1.0f - a) * 2.0f * (patch.ceiling - 1.6f);
    float gx = patch.ceiling_dx * (2.0f - a) * a + vault * patch.openness_dx;
    float gz = patch.ceiling_dz * (2.0f - a) * a + vault * patch.openness_dz;
    return normalised({gx, -1.0f, gz});
}

int32_t surface_of(HitKind kind, Vec3 n) {
    if (kind == HitKind::kFloor) return kSurfaceFloor;
    if (n.y < -0.7f) return kSurfaceCeiling;
    if (n.x < -0.5f) return kSurfaceFacingMinusX;
    if (n.x > 0.5f) return kSurfaceFacingPlusX;
    if (n.z < 0.0f) return kSurfaceFacingMinusZ;
    return kSurfaceFacingPlusZ;
}

// A fixed speckle on a 1/12-unit lattice: floor keeps negative coordinates apart.
float speckle_grain(Vec3 p) {
    uint32_t hx = static_cast<uint32_t>(floor_to_int(12.0f * p.x)) * 73856093u;
    uint32_t hz = static_cast<uint32_t>(floor_to_int(12.0f * p.z)) * 19349663u;
    uint32_t hy = static_cast<uint32_t>(floor_to_int(12.0f * p.y)) * 83492791u;
    return 0.8f + 0.016f * static_cast<float>((hx ^ hz ^ hy) % 23u);
}

// Ambient light, a lamp at the eye and a little light from the camera's up direction,
// fading into fog with distance.
float brightness_at(Vec3 p, Vec3 n, Vec3 dir, float length, float distance, const Camera& camera) {
    Vec3 unit = {dir.x / length, dir.y / length, dir.z / length};
    float light = 0.22f + 0.7f * max_of(0.0f, -dot(unit, n)) + 0.12f * max_of(0.0f, dot(n, camera.up));
    float fog = 0.32f + 0.68f / (1.0f + 0.035f * (distance * distance));
    return speckle_grain(p) * light * fog;
}

RaySample ring_sample(Vec3 p, Vec3 n, float brightness) {
    float w = 4.0f * (n.x * n.x > 0.5f ? p.z : p.x);
    int32_t parity = floor_to_int(w) & 1;
    float shade = (parity != 0 ? 0.7f : 1.3f) * brightness;
    return {shade * kRingColour.x, shade * kRingColour.y, shade * kRingColour.z, kSurfaceRingEven + parity};
}

Ray make_ray(const Camera& camera, Vec3 dir, float floor_level) {
    Ray ray = {{camera.x, camera.y, camera.z}, dir, 0.0f, floor_level, 0.0f, 0.0f};
    ray.length = fast_sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!(abs_of(dir.x) < 0.000001f)) ray.inverse_x = 1.0f / abs_of(dir.x);
    if (!(abs_of(dir.z) < 0.000001f)) ray.inverse_z = 1.0f / abs_of(dir.z);
    return ray;
}

// Where the march must give up: the ring hit, or the view radius measured horizontally.
float march_limit(const Ray& ray, float view_radius, float ring_t) {
    float horizontal = fast_sqrt(ray.dir.x * ray.dir.x + ray.dir.z * ray.dir.z);
    float t_view = horizontal > 0.00001f ? view_radius / horizontal : kNoDepth;
    return min_of(ring_t >= 0.0f ? ring_t : kNoDepth, t_view);
}

}  // namespace

float min_quadratic(float q0, float q1, float q2, float d) {
    float m = min_of(q0, (q2 * d + q1) * d + q0);
    if (q2 > 0.0f && q1 < 0.0f && 2.0f * q2 * d + q1 > 0.0f) m = min_of(m, q0 - q1 * q1 / (4.0f * q2));
    return m;
}

float intersect_ring(const Camera& camera, Vec3 d) {
    const RunState* world = ray_caster.world;
    if (world == nullptr) return -1.0f;
    float a2 = d.x * d.x + d.z * d.z;
    if (a2 < 0.000001f) return -1.0f;
    float b = (camera.z - kStartZ) * d.z + (camera.x - kStartX) * d.x;
    float disc = b * b - (camera.ring_distance_sq - camera.ring_radius * camera.ring_radius) * a2;
    if (disc < 0.0f) return -1.0f;
    float root = fast_sqrt(disc);
    float reach = static_cast<float>(world->view_radius);
    float lower_edge = world->gate_opening + world->floor_level;
    const float candidates[2] = {(-b - root) / a2, (root - b) / a2};
    for (float t : candidates) {
        if (t >= 0.0f && reach * reach >= t * t * a2 && camera.y + t * d.y >= lower_edge) return t;
    }
    return -1.0f;
}

RaySample cast_view_ray(const Camera& camera, float sx, float sy) {
    ray_caster.last_ray_depth = kNoDepth;
    const RunState* world = ray_caster.world;
    if (world == nullptr) return kVoidColour;
    Vec3 dir = view_direction(camera, sx, sy);
    float ring_t = camera.ring_radius != 0.0f ? intersect_ring(camera, dir) : -1.0f;

    Ray ray = make_ray(camera, dir, world->floor_level);
    MarchResult hit = {HitKind::kNone, -1.0f};
    if (world->view_radius != 0 && !(ray.length < 0.00001f)) {
        hit = march(ray, *world, march_limit(ray, static_cast<float>(world->view_radius), ring_t));
    }
    if (ring_t >= 0.0f && (hit.kind == HitKind::kNone || ring_t < hit.t)) hit = {HitKind::kRing, ring_t};
    if (hit.kind == HitKind::kNone) return kVoidColour;

    float t = hit.t;
    ray_caster.last_ray_depth = t;
    Vec3 p = {camera.x + t * dir.x, camera.y + t * dir.y, camera.z + t * dir.z};
    Vec3 n = surface_normal(hit.kind, p, dir, camera, *world);
    float brightness = brightness_at(p, n, dir, ray.length, ray.length * t, camera);
    if (hit.kind == HitKind::kRing) return ring_sample(p, n, brightness);
    return {brightness * kStoneColour.x, brightness * kStoneColour.y, brightness * kStoneColour.z,
            surface_of(hit.kind, n)};
}
