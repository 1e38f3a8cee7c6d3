#include "render/ray_caster.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "core/records.h"
#include "core/scalar_math.h"
#include "render/lane_march.h"
#include "render/march_parts.h"
#include "render/render_workers.h"
#include "world/chunk_cache.h"
#include "world/world_queries.h"

using namespace ray_march;

namespace {

// The view rays' link to the world and their last result. Process lifetime, written by
// the main thread only; render workers only read world and march_lanes.
struct RayCaster {
    const RunState* world;
    float last_ray_depth;
    // Width of the batch march: 8 (AVX2) or 4 (SSE2); 0 until the first frame or batch
    // chooses the widest the processor runs.
    int32_t march_lanes;
};
RayCaster ray_caster = {nullptr, kNoDepth, 0};

constexpr Vec3 kStoneColour = {113.0f, 106.0f, 91.0f};
constexpr Vec3 kRingColour = {105.0f, 130.0f, 150.0f};

// Least value of q0 + q1 * s + q2 * s^2 over s in [0, d]: one of the two ends, or the
// vertex when the parabola opens upwards and its vertex lies inside.
inline float least_on_interval(float q0, float q1, float q2, float d) {
    float m = min_of(q0, (q2 * d + q1) * d + q0);
    if (q2 > 0.0f && q1 < 0.0f && 2.0f * q2 * d + q1 > 0.0f) m = min_of(m, q0 - q1 * q1 / (4.0f * q2));
    return m;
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
        float least_openness = least_on_interval(openness, openness_slope, openness_curve, x);
        if (!(least_openness > 0.0f)) return false;
        float least_ceiling = least_on_interval(ceiling, ceiling_slope, ceiling_curve, x);
        return vault_height(least_openness, least_ceiling) >= x * climb + height;
    }
};

// Walks the ray cell by cell with steps proved not to cross the floor, a wall or the
// ceiling; bisects only where the bound is not proved. Bounded by 512 steps and the limit.
MarchResult march(const Ray& ray, const RunState& world, float limit) {
    const MarchResult miss = {HitKind::kNone, -1.0f};
    const float boundary_slack = 0.000001f / ray.length;
    const float min_step = 0.00002f / ray.length;
    MarchCell cell = {};
    cell.exit = -1.0f;
    const PatchTable& table = frame_patch_table();
    FieldCursor cursor = fresh_cursor(world.world);
    float t = 0.0f;
    for (int steps = 0;;) {
        if (t > limit) return miss;
        Vec3 p = {ray.eye.x + t * ray.dir.x, ray.eye.y + t * ray.dir.y, ray.eye.z + t * ray.dir.z};
        float height = p.y - ray.floor_level;
        if (t >= cell.exit - boundary_slack) enter_cell(cell, ray, table, cursor, t, p);
        float s = t - cell.entry;
        float openness = value_at(cell.openness, s);
        float ceiling = value_at(cell.ceiling, s);
        float headroom = vault_height(openness, ceiling);
        if (height <= 0.0f) return {HitKind::kFloor, t};
        if (openness <= 0.0f) return {HitKind::kWall, t};
        if (height >= headroom) return {HitKind::kCeiling, t};
        if (beyond_open_land_reach(ray, p, height, headroom, t, limit)) return miss;

        float slope = slope_at(cell.openness, s);
        float step = min_of(cell.exit - t, limit - t);
        float fall = max_of(0.0f, -min_of(slope, slope + 2.0f * cell.openness.c2 * step));
        if (fall > 0.000001f) step = min_of(step, openness / fall);
        if (ray.dir.y < -0.00001f) step = min_of(step, height / -ray.dir.y);
        float climb = max_of(ray.dir.y, 0.0f);
        if (climb > 0.00001f) step = min_of(step, (headroom - height) / climb);

        StepProof proof = {openness, slope, cell.openness.c2, ceiling, slope_at(cell.ceiling, s), cell.ceiling.c2,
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

// The surface normal before it is made unit length: the floor's and the ring's are unit
// already, a wall's and the ceiling's are field gradients (normal_needs_length).
Vec3 surface_direction(HitKind kind, Vec3 p, Vec3 dir, const Camera& camera, const RunState& world) {
    if (kind == HitKind::kFloor) return {0.0f, 1.0f, 0.0f};
    if (kind == HitKind::kRing) {
        Vec3 n = {(kStartX - p.x) / camera.ring_radius, 0.0f, (kStartZ - p.z) / camera.ring_radius};
        if (dot(n, dir) > 0.0f) n = {-n.x, -n.y, -n.z};
        return n;
    }
    FieldPatch patch = sample_field_patch(world.world, p.x, p.z);
    if (kind == HitKind::kWall) return {patch.openness_dx, 0.0f, patch.openness_dz};
    float a = min_of(max_of(patch.openness, 0.0f), 1.0f);
    float vault = (1.0f - a) * 2.0f * (patch.ceiling - 1.6f);
    float gx = patch.ceiling_dx * (2.0f - a) * a + vault * patch.openness_dx;
    float gz = patch.ceiling_dz * (2.0f - a) * a + vault * patch.openness_dz;
    return {gx, -1.0f, gz};
}

bool normal_needs_length(HitKind kind) { return kind == HitKind::kWall || kind == HitKind::kCeiling; }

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
    Ray ray = {{camera.x, camera.y, camera.z}, dir, 0.0f, floor_level, 0.0f, 0.0f, 0.0f, 0.0f};
    ray.length = fast_sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (ray.length > 0.0f) {
        ray.tie_x = 0.00001f * (-dir.x) / ray.length;
        ray.tie_z = 0.00001f * (-dir.z) / ray.length;
    }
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

PreparedRay prepare_ray(const Camera& camera, float sx, float sy, const RunState& world) {
    PreparedRay prepared;
    prepared.dir = view_direction(camera, sx, sy);
    prepared.ring_t = camera.ring_radius != 0.0f ? intersect_ring(camera, prepared.dir) : -1.0f;
    prepared.ray = make_ray(camera, prepared.dir, world.floor_level);
    prepared.marches = world.view_radius != 0 && !(prepared.ray.length < 0.00001f);
    prepared.limit = prepared.marches
                         ? march_limit(prepared.ray, static_cast<float>(world.view_radius), prepared.ring_t)
                         : 0.0f;
    return prepared;
}

// Chooses between the march's hit and the ring's (the march wins a tie), then lights the
// hit point. Writes the hit's depth, kNoDepth when nothing was hit.
MarchResult chosen_hit(const PreparedRay& prepared, MarchResult hit) {
    float ring_t = prepared.ring_t;
    if (ring_t >= 0.0f && (hit.kind == HitKind::kNone || ring_t < hit.t)) hit = {HitKind::kRing, ring_t};
    return hit;
}

Vec3 hit_point(const Camera& camera, const PreparedRay& prepared, float t) {
    Vec3 dir = prepared.dir;
    return {camera.x + t * dir.x, camera.y + t * dir.y, camera.z + t * dir.z};
}

// Lights the hit at p whose unit normal is n.
RaySample lit_sample(const Camera& camera, const PreparedRay& prepared, MarchResult hit, Vec3 p, Vec3 n) {
    float brightness = brightness_at(p, n, prepared.dir, prepared.ray.length, prepared.ray.length * hit.t, camera);
    if (hit.kind == HitKind::kRing) return ring_sample(p, n, brightness);
    return {brightness * kStoneColour.x, brightness * kStoneColour.y, brightness * kStoneColour.z,
            surface_of(hit.kind, n)};
}

RaySample finish_ray(const Camera& camera, const PreparedRay& prepared, MarchResult hit, const RunState& world,
                     float& depth) {
    hit = chosen_hit(prepared, hit);
    depth = kNoDepth;
    if (hit.kind == HitKind::kNone) return kVoidColour;
    depth = hit.t;
    Vec3 p = hit_point(camera, prepared, hit.t);
    Vec3 n = surface_direction(hit.kind, p, prepared.dir, camera, world);
    if (normal_needs_length(hit.kind)) n = normalised(n);
    return lit_sample(camera, prepared, hit, p, n);
}

// ---------------------------------------------------------------------------------
// Four lanes of SSE2, which every x86-64 processor has: the march where AVX2 is missing.

struct SseLanes {
    using F = __m128;
    using I = __m128i;
    static constexpr int kCount = 4;
    [[gnu::always_inline]] static inline F set(float value) { return _mm_set1_ps(value); }
    [[gnu::always_inline]] static inline F zero() { return _mm_setzero_ps(); }
    [[gnu::always_inline]] static inline F add(F a, F b) { return _mm_add_ps(a, b); }
    [[gnu::always_inline]] static inline F sub(F a, F b) { return _mm_sub_ps(a, b); }
    [[gnu::always_inline]] static inline F mul(F a, F b) { return _mm_mul_ps(a, b); }
    [[gnu::always_inline]] static inline F div(F a, F b) { return _mm_div_ps(a, b); }
    // x < y ? x : y and x > y ? x : y per lane, the second operand where either is NaN.
    [[gnu::always_inline]] static inline F lesser(F x, F y) { return _mm_min_ps(x, y); }
    [[gnu::always_inline]] static inline F greater(F x, F y) { return _mm_max_ps(x, y); }
    [[gnu::always_inline]] static inline F lt(F a, F b) { return _mm_cmplt_ps(a, b); }
    [[gnu::always_inline]] static inline F le(F a, F b) { return _mm_cmple_ps(a, b); }
    [[gnu::always_inline]] static inline F gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    [[gnu::always_inline]] static inline F ge(F a, F b) { return _mm_cmpge_ps(a, b); }
    [[gnu::always_inline]] static inline F eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    [[gnu::always_inline]] static inline F band(F a, F b) { return _mm_and_ps(a, b); }
    [[gnu::always_inline]] static inline F bxor(F a, F b) { return _mm_xor_ps(a, b); }
    // mask ? a : b per lane.
    [[gnu::always_inline]] static inline F select(F mask, F a, F b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
    [[gnu::always_inline]] static inline int bits(F mask) { return _mm_movemask_ps(mask); }
    [[gnu::always_inline]] static inline F load(const float* p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static inline void store(float* p, F a) { _mm_storeu_ps(p, a); }
    [[gnu::always_inline]] static inline void store_int(int32_t* p, I a) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
    }
    [[gnu::always_inline]] static inline I truncate(F a) { return _mm_cvttps_epi32(a); }
    [[gnu::always_inline]] static inline F to_float(I a) { return _mm_cvtepi32_ps(a); }
    [[gnu::always_inline]] static inline I add_int(I a, I b) { return _mm_add_epi32(a, b); }
    [[gnu::always_inline]] static inline I sub_int(I a, I b) { return _mm_sub_epi32(a, b); }
    [[gnu::always_inline]] static inline I and_int(I a, I b) { return _mm_and_si128(a, b); }
    [[gnu::always_inline]] static inline I or_int(I a, I b) { return _mm_or_si128(a, b); }
    template <int kBits>
    [[gnu::always_inline]] static inline I shift_left(I a) { return _mm_slli_epi32(a, kBits); }
    [[gnu::always_inline]] static inline I eq_int(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    [[gnu::always_inline]] static inline I set_int(int32_t value) { return _mm_set1_epi32(value); }
    [[gnu::always_inline]] static inline F as_float(I a) { return _mm_castsi128_ps(a); }
    [[gnu::always_inline]] static inline I load_int(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    [[gnu::always_inline]] static inline I as_int(F a) { return _mm_castps_si128(a); }
    // The four patches (one a lane) as eight vectors, one per field in FieldPatch order:
    // two 4 x 4 transposes, of the first and of the last four fields.
    [[gnu::always_inline]] static inline void load_patches(const FieldPatch* const* patches, F* fields) {
        auto row = [patches](int lane, int half) {
            return _mm_loadu_ps(reinterpret_cast<const float*>(patches[lane]) + 4 * half);
        };
        F a0 = row(0, 0), a1 = row(1, 0), a2 = row(2, 0), a3 = row(3, 0);
        F b0 = row(0, 1), b1 = row(1, 1), b2 = row(2, 1), b3 = row(3, 1);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        fields[0] = a0;
        fields[1] = a1;
        fields[2] = a2;
        fields[3] = a3;
        fields[4] = b0;
        fields[5] = b1;
        fields[6] = b2;
        fields[7] = b3;
    }
    // All ones in the lanes whose bit is set.
    [[gnu::always_inline]] static inline F mask_of(int lanes) {
        return _mm_castsi128_ps(
            _mm_set_epi32(-((lanes >> 3) & 1), -((lanes >> 2) & 1), -((lanes >> 1) & 1), -(lanes & 1)));
    }
};

// The rays of one cast between preparing and finishing them; the lanes take them in turn.
// Process lifetime; entry w belongs to render worker w (0: the main thread) and is
// rewritten by each of its casts.
constexpr int kRayBatch = 520;
struct RayBatch {
    PreparedRay prepared[kRayBatch];
    MarchResult hits[kRayBatch];
    Vec3 points[kRayBatch];
    Vec3 normals[kRayBatch];
};
RayBatch ray_batches[kMaxRenderWorkers];

// finish_ray for a whole batch, in three loops (hits and normal directions, unit normals,
// light): each ray's long chains of dependent operations (the field read, the square root
// and divisions of the normal) then overlap with other rays' instead of running in turn.
// The same operations on each ray, so the same samples.
void finish_batch(const Camera& camera, RayBatch& batch, int size, const RunState& world, RaySample* samples,
                  float* depths) {
    for (int i = 0; i < size; ++i) {
        MarchResult hit = chosen_hit(batch.prepared[i], batch.hits[i]);
        batch.hits[i] = hit;
        depths[i] = hit.kind == HitKind::kNone ? kNoDepth : hit.t;
        if (hit.kind == HitKind::kNone) continue;
        batch.points[i] = hit_point(camera, batch.prepared[i], hit.t);
        batch.normals[i] = surface_direction(hit.kind, batch.points[i], batch.prepared[i].dir, camera, world);
    }
    for (int i = 0; i < size; ++i) {
        if (normal_needs_length(batch.hits[i].kind)) batch.normals[i] = normalised(batch.normals[i]);
    }
    for (int i = 0; i < size; ++i) {
        const MarchResult& hit = batch.hits[i];
        samples[i] = hit.kind == HitKind::kNone
                         ? kVoidColour
                         : lit_sample(camera, batch.prepared[i], hit, batch.points[i], batch.normals[i]);
    }
}

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

void march_batch(const PreparedRay* prepared, int count, const RunState& world, MarchResult* results) {
    if (ray_caster.march_lanes == 8) {
        march_eight_lanes(prepared, count, world, results);
    } else {
        march_lanes<SseLanes>(prepared, count, world, results);
    }
}

// Fills one row of the patch table: the same patches the march would read there.
void fill_patch_row(const ChunkCache& cache, int row) {
    FieldCursor cursor = fresh_cursor(cache);
    PatchTable& table = frame_patch_table();
    FieldPatch* entries = &table.patches[row * kPatchTableSide];
    int32_t hz = table.base_z + row;
    for (int column = 0; column < kPatchTableSide; ++column) {
        entries[column] = cursor_patch(cursor, table.base_x + column, hz);
    }
}

// The table waiting for its rows between prepare_patch_table and publish_patch_table.
// Main thread only.
const ChunkCache* pending_patch_cache = nullptr;

}  // namespace

int prepare_patch_table(const Camera& camera) {
    close_patch_table();
    pending_patch_cache = nullptr;
    if (ray_caster.march_lanes == 0) ray_caster.march_lanes = cpu_has_avx2() ? 8 : 4;
    if (ray_caster.world == nullptr) return 0;
    if (!(abs_of(camera.x) < kIndexedRange && abs_of(camera.z) < kIndexedRange)) return 0;
    PatchTable& table = frame_patch_table();
    table.base_x = floor_to_int(2.0f * camera.x) - kPatchTableSide / 2;
    table.base_z = floor_to_int(2.0f * camera.z) - kPatchTableSide / 2;
    pending_patch_cache = &ray_caster.world->world;
    return kPatchTableSide;
}

void fill_patch_table_row(int row) {
    if (pending_patch_cache != nullptr && row >= 0 && row < kPatchTableSide) fill_patch_row(*pending_patch_cache, row);
}

void publish_patch_table() {
    frame_patch_table().cache = pending_patch_cache;
    pending_patch_cache = nullptr;
}

void open_patch_table(const Camera& camera) {
    int rows = prepare_patch_table(camera);
    for (int row = 0; row < rows; ++row) fill_patch_table_row(row);
    publish_patch_table();
}

void close_patch_table() { frame_patch_table().cache = nullptr; }

void set_view_world(const RunState* world) { ray_caster.world = world; }

float last_ray_depth() { return ray_caster.last_ray_depth; }

bool select_march_lanes(int lanes) {
    if (lanes == 8 && !cpu_has_avx2()) return false;
    if (lanes != 4 && lanes != 8) return false;
    ray_caster.march_lanes = lanes;
    return true;
}

FieldPatch cell_centre_patch(const ChunkCache& cache, int32_t hx, int32_t hz) {
    FieldCursor cursor = fresh_cursor(cache);
    return cursor_patch(cursor, hx, hz);
}

float min_quadratic(float q0, float q1, float q2, float d) { return least_on_interval(q0, q1, q2, d); }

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
    PreparedRay prepared = prepare_ray(camera, sx, sy, *world);
    MarchResult hit = {HitKind::kNone, -1.0f};
    if (prepared.marches) hit = march(prepared.ray, *world, prepared.limit);
    return finish_ray(camera, prepared, hit, *world, ray_caster.last_ray_depth);
}

void cast_view_rays_on(const Camera& camera, int worker, int count, const float* sx, const float* sy,
                       RaySample* samples, float* depths) {
    const RunState* world = ray_caster.world;
    if (world == nullptr || worker < 0 || worker >= kMaxRenderWorkers) {
        for (int i = 0; i < count; ++i) {
            samples[i] = kVoidColour;
            depths[i] = kNoDepth;
        }
        return;
    }
    if (ray_caster.march_lanes == 0) ray_caster.march_lanes = cpu_has_avx2() ? 8 : 4;
    RayBatch& batch = ray_batches[worker];
    for (int first = 0; first < count; first += kRayBatch) {
        int size = count - first < kRayBatch ? count - first : kRayBatch;
        for (int i = 0; i < size; ++i) batch.prepared[i] = prepare_ray(camera, sx[first + i], sy[first + i], *world);
        march_batch(batch.prepared, size, *world, batch.hits);
        finish_batch(camera, batch, size, *world, samples + first, depths + first);
    }
}

void cast_view_rays(const Camera& camera, int count, const float* sx, const float* sy, RaySample* samples,
                    float* depths) {
    cast_view_rays_on(camera, 0, count, sx, sy, samples, depths);
    ray_caster.last_ray_depth = count > 0 ? depths[count - 1] : kNoDepth;
}
