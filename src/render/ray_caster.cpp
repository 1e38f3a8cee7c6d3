#include "render/ray_caster.h"

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "core/records.h"
#include "core/scalar_math.h"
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

// Least value of q0 + q1 * s + q2 * s^2 over s in [0, d]: one of the two ends, or the
// vertex when the parabola opens upwards and its vertex lies inside.
inline float least_on_interval(float q0, float q1, float q2, float d) {
    float m = min_of(q0, (q2 * d + q1) * d + q0);
    if (q2 > 0.0f && q1 < 0.0f && 2.0f * q2 * d + q1 > 0.0f) m = min_of(m, q0 - q1 * q1 / (4.0f * q2));
    return m;
}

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
    float tie_x;  // how close to a cell's lower x edge a ray running towards -x must be to
    float tie_z;  // count as in the cell below
};

// The cell the march is in, with both fields as quadratics in s = t - entry.
struct MarchCell {
    float entry;
    float exit;
    Quadratic openness;
    Quadratic ceiling;
};

// Lower corner of the half-unit cell holding coordinate p; on a boundary a ray running
// towards smaller values belongs to the cell below. The general form, for coordinates
// beyond the range of the integer path below.
float cell_origin(float p, float dir, float length) {
    float origin = floor_float(2.0f * p) / 2.0f;
    if (dir < 0.0f && p - origin < 0.00001f * (-dir) / length) origin -= kCellSize;
    return origin;
}

// Within this range half-cell indices are exact integers and x0 + 0.25 is exact, so the
// integer path reads the very samples that sample_field_patch would.
constexpr float kIndexedRange = 1048576.0f;

constexpr FieldPatch kUncachedPatch = {-1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// The field patch at the centre of half-cell (gx, gz) of a chunk: what sample_field_patch
// answers there, with both fractions 0.5, written out so that it inlines.
FieldPatch centre_of_cell(const Chunk& chunk, int32_t gx, int32_t gz) {
    const FieldSample* corner = &chunk.samples[gz * kSampleSide + gx];
    FieldSample s00 = corner[0];
    FieldSample s10 = corner[1];
    FieldSample s01 = corner[kSampleSide];
    FieldSample s11 = corner[kSampleSide + 1];
    const float f = 0.5f;
    auto bilinear = [f](float a00, float a10, float a01, float a11) {
        float top = a00 + (a10 - a00) * f;
        float bottom = a01 + (a11 - a01) * f;
        return top + (bottom - top) * f;
    };
    auto along_x = [f](float a00, float a10, float a01, float a11) {
        return 2.0f * ((a10 - a00) + ((a11 - a01) - (a10 - a00)) * f);
    };
    auto along_z = [f](float a00, float a10, float a01, float a11) {
        return 2.0f * ((a01 - a00) + ((a11 - a10) - (a01 - a00)) * f);
    };
    return {bilinear(s00.openness, s10.openness, s01.openness, s11.openness),
            bilinear(s00.ceiling, s10.ceiling, s01.ceiling, s11.ceiling),
            along_x(s00.openness, s10.openness, s01.openness, s11.openness),
            along_z(s00.openness, s10.openness, s01.openness, s11.openness),
            along_x(s00.ceiling, s10.ceiling, s01.ceiling, s11.ceiling),
            along_z(s00.ceiling, s10.ceiling, s01.ceiling, s11.ceiling),
            4.0f * (s11.openness - s01.openness - s10.openness + s00.openness),
            4.0f * (s11.ceiling - s01.ceiling - s10.ceiling + s00.ceiling)};
}

// Reads cell-centre patches along one ray, remembering the chunk of the last read: a ray
// crosses many cells of the same chunk.
struct FieldCursor {
    const ChunkCache* cache;
    const Chunk* chunk;  // null when the remembered chunk is not cached
    int32_t chunk_x;
    int32_t chunk_z;
    bool remembered;
    FieldPatch read;  // the last patch read outside the frame's table

    FieldPatch patch_at(int32_t hx, int32_t hz) {
        int32_t cx = hx >> 5;  // 32 half-cells to a chunk
        int32_t cz = hz >> 5;
        if (!remembered || cx != chunk_x || cz != chunk_z) {
            chunk = find_chunk(*cache, cx, cz);
            chunk_x = cx;
            chunk_z = cz;
            remembered = true;
        }
        if (chunk == nullptr) return kUncachedPatch;
        return centre_of_cell(*chunk, hx & 31, hz & 31);
    }
};

// Cell-centre patches already read during the current frame, in a square of half-cells
// around the eye (64 units across, more than the view radius of 25 in every direction).
// Process lifetime, main thread only: open_patch_table starts a frame's use, an entry is
// valid while its stamp equals the table's, close_patch_table ends the use.
constexpr int kPatchTableSide = 128;
constexpr int kPatchTableEntries = kPatchTableSide * kPatchTableSide;

struct PatchTable {
    const ChunkCache* cache;  // null while closed
    int32_t base_x;           // half-cell index of entry (0, 0)
    int32_t base_z;
    uint32_t stamp;
    uint32_t stamps[kPatchTableEntries];
    FieldPatch patches[kPatchTableEntries];
};
PatchTable patch_table;

// The patch of half-cell (hx, hz): from the table when it is open for this world and the
// cell lies inside it, read once per frame; else straight from the chunk.
const FieldPatch& patch_of_cell(FieldCursor& cursor, int32_t hx, int32_t hz) {
    if (patch_table.cache == cursor.cache) {
        uint32_t ix = static_cast<uint32_t>(hx - patch_table.base_x);
        uint32_t iz = static_cast<uint32_t>(hz - patch_table.base_z);
        if (ix < kPatchTableSide && iz < kPatchTableSide) {
            uint32_t index = iz * kPatchTableSide + ix;
            if (patch_table.stamps[index] != patch_table.stamp) {
                patch_table.patches[index] = cursor.patch_at(hx, hz);
                patch_table.stamps[index] = patch_table.stamp;
            }
            return patch_table.patches[index];
        }
    }
    cursor.read = cursor.patch_at(hx, hz);
    return cursor.read;
}

float time_to_cell_edge(float p, float origin, float dir, float inverse) {
    if (inverse == 0.0f) return kNoDepth;
    return (dir > 0.0f ? (origin + kCellSize - p) : (p - origin)) * inverse;
}

// Half-cell index of coordinate p with the boundary rule of cell_origin.
// Only called within kIndexedRange, where the plain truncation cannot overflow.
int32_t half_cell_index(float p, float dir, float tie) {
    float twice = 2.0f * p;
    int32_t index = static_cast<int32_t>(twice);
    if (static_cast<float>(index) > twice) --index;
    if (dir < 0.0f && p - static_cast<float>(index) * kCellSize < tie) --index;
    return index;
}

void enter_cell(MarchCell& cell, const Ray& ray, FieldCursor& cursor, float t, Vec3 p) {
    float x0;
    float z0;
    const FieldPatch* patch;
    if (abs_of(p.x) < kIndexedRange && abs_of(p.z) < kIndexedRange) {
        int32_t hx = half_cell_index(p.x, ray.dir.x, ray.tie_x);
        int32_t hz = half_cell_index(p.z, ray.dir.z, ray.tie_z);
        x0 = static_cast<float>(hx) * kCellSize;
        z0 = static_cast<float>(hz) * kCellSize;
        patch = &patch_of_cell(cursor, hx, hz);
    } else {
        x0 = cell_origin(p.x, ray.dir.x, ray.length);
        z0 = cell_origin(p.z, ray.dir.z, ray.length);
        cursor.read = sample_field_patch(*cursor.cache, x0 + 0.25f, z0 + 0.25f);
        patch = &cursor.read;
    }
    float l = p.x - x0 - 0.25f;
    float m = p.z - z0 - 0.25f;
    cell.openness =
        along_ray(patch->openness, patch->openness_dx, patch->openness_dz, patch->openness_dxdz, l, m, ray.dir);
    cell.ceiling = along_ray(patch->ceiling, patch->ceiling_dx, patch->ceiling_dz, patch->ceiling_dxdz, l, m, ray.dir);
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
        float least_openness = least_on_interval(openness, openness_slope, openness_curve, x);
        if (!(least_openness > 0.0f)) return false;
        float least_ceiling = least_on_interval(ceiling, ceiling_slope, ceiling_curve, x);
        return vault_height(least_openness, least_ceiling) >= x * climb + height;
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
    FieldCursor cursor = {&world.world, nullptr, 0, 0, false, {}};
    float t = 0.0f;
    for (int steps = 0;;) {
        if (t > limit) return miss;
        Vec3 p = {ray.eye.x + t * ray.dir.x, ray.eye.y + t * ray.dir.y, ray.eye.z + t * ray.dir.z};
        float height = p.y - ray.floor_level;
        if (t >= cell.exit - boundary_slack) enter_cell(cell, ray, cursor, t, p);
        float s = t - cell.entry;
        float openness = cell.openness.at(s);
        float ceiling = cell.ceiling.at(s);
        float headroom = vault_height(openness, ceiling);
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

// A ray ready to march: its direction, its ring hit and how far the march may go.
struct PreparedRay {
    Vec3 dir;
    Ray ray;
    float ring_t;
    float limit;
    bool marches;  // false when the view radius is 0 or the direction degenerate
};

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
// hit point. Writes the hit's depth, 10000 when nothing was hit.
RaySample finish_ray(const Camera& camera, const PreparedRay& prepared, MarchResult hit, const RunState& world,
                     float& depth) {
    float ring_t = prepared.ring_t;
    depth = kNoDepth;
    if (ring_t >= 0.0f && (hit.kind == HitKind::kNone || ring_t < hit.t)) hit = {HitKind::kRing, ring_t};
    if (hit.kind == HitKind::kNone) return kVoidColour;
    float t = hit.t;
    depth = t;
    Vec3 dir = prepared.dir;
    Vec3 p = {camera.x + t * dir.x, camera.y + t * dir.y, camera.z + t * dir.z};
    Vec3 n = surface_normal(hit.kind, p, dir, camera, world);
    float brightness = brightness_at(p, n, dir, prepared.ray.length, prepared.ray.length * t, camera);
    if (hit.kind == HitKind::kRing) return ring_sample(p, n, brightness);
    return {brightness * kStoneColour.x, brightness * kStoneColour.y, brightness * kStoneColour.z,
            surface_of(hit.kind, n)};
}

// ---------------------------------------------------------------------------------
// The same march for four rays at once. Each lane performs exactly the operations of
// march() on its own ray, in the same order and in the same single precision, so its
// result is bit for bit the scalar one; lanes run side by side only to overlap their long
// chains of dependent divisions and to replace unpredictable branches by masks. A ray
// that ends frees its lane for the next ray of the batch.

using Lanes = __m128;

[[gnu::always_inline]] inline Lanes lanes_of(float value) { return _mm_set1_ps(value); }
// b < a ? b : a and b > a ? b : a per lane, as min_of and max_of.
[[gnu::always_inline]] inline Lanes lanes_min(Lanes a, Lanes b) {
    Lanes take_b = _mm_cmplt_ps(b, a);
    return _mm_or_ps(_mm_and_ps(take_b, b), _mm_andnot_ps(take_b, a));
}
[[gnu::always_inline]] inline Lanes lanes_max(Lanes a, Lanes b) {
    Lanes take_b = _mm_cmpgt_ps(b, a);
    return _mm_or_ps(_mm_and_ps(take_b, b), _mm_andnot_ps(take_b, a));
}
[[gnu::always_inline]] inline Lanes lanes_select(Lanes mask, Lanes a, Lanes b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
[[gnu::always_inline]] inline Lanes lanes_negate(Lanes a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }

// vault_height per lane: min(1, max(0, o)) as std::min and std::max pick.
[[gnu::always_inline]] inline Lanes lanes_vault(Lanes openness, Lanes ceiling) {
    Lanes zero = _mm_setzero_ps();
    Lanes one = lanes_of(1.0f);
    Lanes positive = _mm_cmplt_ps(zero, openness);
    Lanes a = _mm_or_ps(_mm_and_ps(positive, openness), _mm_andnot_ps(positive, zero));
    Lanes below_one = _mm_cmplt_ps(a, one);
    a = _mm_or_ps(_mm_and_ps(below_one, a), _mm_andnot_ps(below_one, one));
    Lanes rise = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(ceiling, lanes_of(1.6f)), a), _mm_sub_ps(lanes_of(2.0f), a));
    return _mm_add_ps(lanes_of(1.6f), rise);
}

// least_on_interval per lane; the vertex term is computed everywhere and used only where
// the scalar condition holds.
[[gnu::always_inline]] inline Lanes lanes_least(Lanes q0, Lanes q1, Lanes q2, Lanes d) {
    Lanes at_d = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(q2, d), q1), d), q0);
    Lanes m = lanes_min(q0, at_d);
    Lanes two_q2 = _mm_mul_ps(lanes_of(2.0f), q2);
    Lanes inside = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(q2, _mm_setzero_ps()), _mm_cmplt_ps(q1, _mm_setzero_ps())),
                              _mm_cmpgt_ps(_mm_add_ps(_mm_mul_ps(two_q2, d), q1), _mm_setzero_ps()));
    Lanes vertex = _mm_sub_ps(q0, _mm_div_ps(_mm_mul_ps(q1, q1), _mm_mul_ps(lanes_of(4.0f), q2)));
    return lanes_select(inside, lanes_min(m, vertex), m);
}

struct LaneProof {
    Lanes openness;
    Lanes openness_slope;
    Lanes openness_curve;
    Lanes ceiling;
    Lanes ceiling_slope;
    Lanes ceiling_curve;
    Lanes climb;
    Lanes height;
    [[gnu::always_inline]] Lanes safe(Lanes x) const {
        Lanes least_openness = lanes_least(openness, openness_slope, openness_curve, x);
        Lanes open = _mm_cmpgt_ps(least_openness, _mm_setzero_ps());
        Lanes least_ceiling = lanes_least(ceiling, ceiling_slope, ceiling_curve, x);
        Lanes below = _mm_cmpge_ps(lanes_vault(least_openness, least_ceiling),
                                   _mm_add_ps(_mm_mul_ps(x, climb), height));
        return _mm_and_ps(open, below);
    }
};

constexpr int kLanes = 4;

// The state of the rays in the four lanes, one array entry per lane (structure of arrays,
// so that a field of all lanes loads as one vector).
struct alignas(16) LaneState {
    float t[kLanes];
    float entry[kLanes];
    float exit[kLanes];
    float o0[kLanes];
    float o1[kLanes];
    float o2[kLanes];
    float e0[kLanes];
    float e1[kLanes];
    float e2[kLanes];
    float dir_x[kLanes];
    float dir_y[kLanes];
    float dir_z[kLanes];
    float limit[kLanes];
    float slack[kLanes];
    float min_step[kLanes];
    float inverse_x[kLanes];
    float inverse_z[kLanes];
    float tie_x[kLanes];
    float tie_z[kLanes];
    // The cell-centre patch just read for each entering lane, field by field.
    float patch[8][kLanes];
    int32_t steps[kLanes];
    int32_t ray[kLanes];  // index of the lane's ray, -1 when the lane is idle
};

[[gnu::always_inline]] inline Lanes lane_mask(int bits) {
    return _mm_castsi128_ps(_mm_set_epi32(-((bits >> 3) & 1), -((bits >> 2) & 1), -((bits >> 1) & 1), -(bits & 1)));
}

// Puts the ray into the lane; rays that do not march are answered at once.
bool load_lane(LaneState& lanes, int lane, const PreparedRay& prepared, int index, MarchResult* results) {
    results[index] = {HitKind::kNone, -1.0f};
    if (!prepared.marches) return false;
    const Ray& ray = prepared.ray;
    lanes.t[lane] = 0.0f;
    lanes.entry[lane] = 0.0f;
    lanes.exit[lane] = -1.0f;
    lanes.dir_x[lane] = ray.dir.x;
    lanes.dir_y[lane] = ray.dir.y;
    lanes.dir_z[lane] = ray.dir.z;
    lanes.limit[lane] = prepared.limit;
    lanes.slack[lane] = 0.000001f / ray.length;
    lanes.min_step[lane] = 0.00002f / ray.length;
    lanes.inverse_x[lane] = ray.inverse_x;
    lanes.inverse_z[lane] = ray.inverse_z;
    lanes.tie_x[lane] = ray.tie_x;
    lanes.tie_z[lane] = ray.tie_z;
    lanes.steps[lane] = 0;
    lanes.ray[lane] = index;
    return true;
}

// Half-cell index per lane as half_cell_index computes it (only for lanes in range).
[[gnu::always_inline]] inline __m128i lanes_half_cell(Lanes p, Lanes dir, Lanes tie) {
    Lanes twice = _mm_mul_ps(lanes_of(2.0f), p);
    __m128i index = _mm_cvttps_epi32(twice);
    index = _mm_add_epi32(index, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(index), twice)));
    Lanes below = _mm_and_ps(_mm_cmplt_ps(dir, _mm_setzero_ps()),
                             _mm_cmplt_ps(_mm_sub_ps(p, _mm_mul_ps(_mm_cvtepi32_ps(index), lanes_of(kCellSize))), tie));
    return _mm_add_epi32(index, _mm_castps_si128(below));
}

[[gnu::always_inline]] inline Lanes lanes_edge_time(Lanes p, Lanes origin, Lanes dir, Lanes inverse) {
    Lanes ahead = _mm_sub_ps(_mm_add_ps(origin, lanes_of(kCellSize)), p);
    Lanes behind = _mm_sub_ps(p, origin);
    Lanes time = _mm_mul_ps(lanes_select(_mm_cmpgt_ps(dir, _mm_setzero_ps()), ahead, behind), inverse);
    return lanes_select(_mm_cmpeq_ps(inverse, _mm_setzero_ps()), lanes_of(kNoDepth), time);
}

// enter_cell for every lane in the mask at once; the patches are read lane by lane.
void enter_lanes(LaneState& lanes, int entering, Lanes t, Lanes px, Lanes pz, FieldCursor* cursors,
                 const PreparedRay* prepared) {
    Lanes dx = _mm_load_ps(lanes.dir_x);
    Lanes dz = _mm_load_ps(lanes.dir_z);
    __m128i hx = lanes_half_cell(px, dx, _mm_load_ps(lanes.tie_x));
    __m128i hz = lanes_half_cell(pz, dz, _mm_load_ps(lanes.tie_z));
    alignas(16) int32_t hxs[kLanes];
    alignas(16) int32_t hzs[kLanes];
    alignas(16) float xs[kLanes];
    alignas(16) float zs[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(hxs), hx);
    _mm_store_si128(reinterpret_cast<__m128i*>(hzs), hz);
    _mm_store_ps(xs, px);
    _mm_store_ps(zs, pz);
    int indexed = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
        if (!(entering & (1 << lane))) continue;
        if (!(abs_of(xs[lane]) < kIndexedRange && abs_of(zs[lane]) < kIndexedRange)) continue;
        indexed |= 1 << lane;
        const FieldPatch& patch = patch_of_cell(cursors[lane], hxs[lane], hzs[lane]);
        lanes.patch[0][lane] = patch.openness;
        lanes.patch[1][lane] = patch.openness_dx;
        lanes.patch[2][lane] = patch.openness_dz;
        lanes.patch[3][lane] = patch.openness_dxdz;
        lanes.patch[4][lane] = patch.ceiling;
        lanes.patch[5][lane] = patch.ceiling_dx;
        lanes.patch[6][lane] = patch.ceiling_dz;
        lanes.patch[7][lane] = patch.ceiling_dxdz;
    }
    if (indexed != 0) {
        Lanes x0 = _mm_mul_ps(_mm_cvtepi32_ps(hx), lanes_of(kCellSize));
        Lanes z0 = _mm_mul_ps(_mm_cvtepi32_ps(hz), lanes_of(kCellSize));
        Lanes l = _mm_sub_ps(_mm_sub_ps(px, x0), lanes_of(0.25f));
        Lanes m = _mm_sub_ps(_mm_sub_ps(pz, z0), lanes_of(0.25f));
        Lanes into = lane_mask(indexed);
        float* fields[2][3] = {{lanes.o0, lanes.o1, lanes.o2}, {lanes.e0, lanes.e1, lanes.e2}};
        for (int field = 0; field < 2; ++field) {
            Lanes value = _mm_load_ps(lanes.patch[field * 4]);
            Lanes d_dx = _mm_load_ps(lanes.patch[field * 4 + 1]);
            Lanes d_dz = _mm_load_ps(lanes.patch[field * 4 + 2]);
            Lanes d_dxdz = _mm_load_ps(lanes.patch[field * 4 + 3]);
            Lanes c0 = _mm_add_ps(_mm_add_ps(_mm_add_ps(value, _mm_mul_ps(d_dx, l)), _mm_mul_ps(d_dz, m)),
                                  _mm_mul_ps(_mm_mul_ps(d_dxdz, l), m));
            Lanes c1 = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(d_dxdz, m), d_dx), dx),
                                  _mm_mul_ps(_mm_add_ps(_mm_mul_ps(d_dxdz, l), d_dz), dz));
            Lanes c2 = _mm_mul_ps(_mm_mul_ps(dx, d_dxdz), dz);
            _mm_store_ps(fields[field][0], lanes_select(into, c0, _mm_load_ps(fields[field][0])));
            _mm_store_ps(fields[field][1], lanes_select(into, c1, _mm_load_ps(fields[field][1])));
            _mm_store_ps(fields[field][2], lanes_select(into, c2, _mm_load_ps(fields[field][2])));
        }
        Lanes tx = lanes_edge_time(px, x0, dx, _mm_load_ps(lanes.inverse_x));
        Lanes tz = lanes_edge_time(pz, z0, dz, _mm_load_ps(lanes.inverse_z));
        _mm_store_ps(lanes.entry, lanes_select(into, t, _mm_load_ps(lanes.entry)));
        _mm_store_ps(lanes.exit, lanes_select(into, _mm_add_ps(t, lanes_min(tx, tz)), _mm_load_ps(lanes.exit)));
    }
    // Lanes beyond the indexed range take the general path, one by one.
    int general = entering & ~indexed;
    if (general == 0) return;
    alignas(16) float ts[kLanes];
    _mm_store_ps(ts, t);
    for (int lane = 0; lane < kLanes; ++lane) {
        if (!(general & (1 << lane))) continue;
        MarchCell cell;
        enter_cell(cell, prepared[lanes.ray[lane]].ray, cursors[lane], ts[lane], {xs[lane], 0.0f, zs[lane]});
        lanes.entry[lane] = cell.entry;
        lanes.exit[lane] = cell.exit;
        lanes.o0[lane] = cell.openness.c0;
        lanes.o1[lane] = cell.openness.c1;
        lanes.o2[lane] = cell.openness.c2;
        lanes.e0[lane] = cell.ceiling.c0;
        lanes.e1[lane] = cell.ceiling.c1;
        lanes.e2[lane] = cell.ceiling.c2;
    }
}

void march_lanes(const PreparedRay* prepared, int count, const RunState& world, MarchResult* results) {
    LaneState lanes = {};
    FieldCursor cursors[kLanes];
    int next = 0;
    int active = 0;
    // Fills the lane with the next ray that marches; false when none is left.
    auto refill = [&](int lane) {
        lanes.ray[lane] = -1;
        while (next < count) {
            int index = next++;
            if (load_lane(lanes, lane, prepared[index], index, results)) {
                cursors[lane] = {&world.world, nullptr, 0, 0, false, {}};
                active |= 1 << lane;
                return;
            }
        }
        active &= ~(1 << lane);
    };
    for (int lane = 0; lane < kLanes; ++lane) refill(lane);
    const Ray& any = prepared[0].ray;
    const Lanes eye_x = lanes_of(any.eye.x);
    const Lanes eye_y = lanes_of(any.eye.y);
    const Lanes eye_z = lanes_of(any.eye.z);
    const Lanes floor_level = lanes_of(any.floor_level);

    auto finish = [&](int mask, HitKind kind) {
        for (int lane = 0; lane < kLanes; ++lane) {
            if (!(mask & (1 << lane))) continue;
            results[lanes.ray[lane]] = {kind, kind == HitKind::kNone ? -1.0f : lanes.t[lane]};
            refill(lane);
        }
    };

    while (active != 0) {
        Lanes t = _mm_load_ps(lanes.t);
        Lanes reach = _mm_load_ps(lanes.limit);
        int over = active & _mm_movemask_ps(_mm_cmpgt_ps(t, reach));
        if (over != 0) {
            finish(over, HitKind::kNone);
            continue;
        }
        Lanes dx = _mm_load_ps(lanes.dir_x);
        Lanes dy = _mm_load_ps(lanes.dir_y);
        Lanes dz = _mm_load_ps(lanes.dir_z);
        Lanes px = _mm_add_ps(eye_x, _mm_mul_ps(t, dx));
        Lanes py = _mm_add_ps(eye_y, _mm_mul_ps(t, dy));
        Lanes pz = _mm_add_ps(eye_z, _mm_mul_ps(t, dz));
        Lanes height = _mm_sub_ps(py, floor_level);
        int entering =
            active & _mm_movemask_ps(_mm_cmpge_ps(t, _mm_sub_ps(_mm_load_ps(lanes.exit), _mm_load_ps(lanes.slack))));
        if (entering != 0) enter_lanes(lanes, entering, t, px, pz, cursors, prepared);
        Lanes o1 = _mm_load_ps(lanes.o1);
        Lanes o2 = _mm_load_ps(lanes.o2);
        Lanes e1 = _mm_load_ps(lanes.e1);
        Lanes e2 = _mm_load_ps(lanes.e2);
        Lanes s = _mm_sub_ps(t, _mm_load_ps(lanes.entry));
        Lanes s2 = _mm_mul_ps(s, s);
        Lanes openness = _mm_add_ps(_mm_add_ps(_mm_load_ps(lanes.o0), _mm_mul_ps(o1, s)), _mm_mul_ps(o2, s2));
        Lanes ceiling = _mm_add_ps(_mm_add_ps(_mm_load_ps(lanes.e0), _mm_mul_ps(e1, s)), _mm_mul_ps(e2, s2));
        Lanes headroom = lanes_vault(openness, ceiling);

        int on_floor = active & _mm_movemask_ps(_mm_cmple_ps(height, _mm_setzero_ps()));
        int in_wall = active & ~on_floor & _mm_movemask_ps(_mm_cmple_ps(openness, _mm_setzero_ps()));
        int at_ceiling = active & ~on_floor & ~in_wall & _mm_movemask_ps(_mm_cmpge_ps(height, headroom));
        int open_land = active & ~on_floor & ~in_wall & ~at_ceiling &
                        _mm_movemask_ps(_mm_cmpeq_ps(headroom, lanes_of(kOpenLandCeiling)));
        int gone = 0;
        if (open_land != 0) {
            alignas(16) float xs[kLanes], zs[kLanes], hs[kLanes], is[kLanes];
            _mm_store_ps(xs, px);
            _mm_store_ps(zs, pz);
            _mm_store_ps(hs, height);
            _mm_store_ps(is, headroom);
            for (int lane = 0; lane < kLanes; ++lane) {
                if (!(open_land & (1 << lane))) continue;
                Vec3 p = {xs[lane], 0.0f, zs[lane]};
                if (beyond_open_land_reach(prepared[lanes.ray[lane]].ray, p, hs[lane], is[lane], lanes.t[lane],
                                           lanes.limit[lane])) {
                    gone |= 1 << lane;
                }
            }
        }
        if ((on_floor | in_wall | at_ceiling | gone) != 0) {
            if (on_floor != 0) finish(on_floor, HitKind::kFloor);
            if (in_wall != 0) finish(in_wall, HitKind::kWall);
            if (at_ceiling != 0) finish(at_ceiling, HitKind::kCeiling);
            if (gone != 0) finish(gone, HitKind::kNone);
            continue;  // refilled lanes start over from their first test
        }

        Lanes climb = lanes_max(dy, _mm_setzero_ps());
        Lanes slope = _mm_add_ps(o1, _mm_mul_ps(_mm_mul_ps(lanes_of(2.0f), o2), s));
        Lanes to_limit = _mm_sub_ps(reach, t);
        Lanes step = lanes_min(_mm_sub_ps(_mm_load_ps(lanes.exit), t), to_limit);
        Lanes fall = lanes_max(
            _mm_setzero_ps(),
            lanes_negate(lanes_min(slope, _mm_add_ps(slope, _mm_mul_ps(_mm_mul_ps(lanes_of(2.0f), o2), step)))));
        step = lanes_select(_mm_cmpgt_ps(fall, lanes_of(0.000001f)), lanes_min(step, _mm_div_ps(openness, fall)), step);
        step = lanes_select(_mm_cmplt_ps(dy, lanes_of(-0.00001f)), lanes_min(step, _mm_div_ps(height, lanes_negate(dy))),
                            step);
        step = lanes_select(_mm_cmpgt_ps(climb, lanes_of(0.00001f)),
                            lanes_min(step, _mm_div_ps(_mm_sub_ps(headroom, height), climb)), step);

        LaneProof proof = {openness, slope, o2, ceiling,
                           _mm_add_ps(e1, _mm_mul_ps(_mm_mul_ps(lanes_of(2.0f), e2), s)), e2, climb, height};
        int unproved = active & ~_mm_movemask_ps(proof.safe(step));
        if (unproved != 0) {
            Lanes lo = _mm_setzero_ps();
            Lanes hi = step;
            for (int i = 0; i < kBisections; ++i) {
                Lanes mid = _mm_div_ps(_mm_add_ps(lo, hi), lanes_of(2.0f));
                Lanes ok = proof.safe(mid);
                lo = lanes_select(ok, mid, lo);
                hi = lanes_select(ok, hi, mid);
            }
            step = lanes_select(lane_mask(unproved), lo, step);
        }
        int out_of_reach = active & _mm_movemask_ps(_mm_cmpge_ps(step, to_limit));
        Lanes advanced = _mm_add_ps(t, lanes_max(step, _mm_load_ps(lanes.min_step)));
        _mm_store_ps(lanes.t, lanes_select(lane_mask(active & ~out_of_reach), advanced, t));
        int capped = 0;
        for (int lane = 0; lane < kLanes; ++lane) {
            if ((active & ~out_of_reach & (1 << lane)) && ++lanes.steps[lane] == kMaxMarchSteps) capped |= 1 << lane;
        }
        if ((out_of_reach | capped) != 0) finish(out_of_reach | capped, HitKind::kNone);
    }
}

// The rays of one cast_view_rays call between preparing and finishing them; the lanes
// take them in turn. Process lifetime, main thread only, rewritten by every call.
constexpr int kRayBatch = 520;
struct RayBatch {
    PreparedRay prepared[kRayBatch];
    MarchResult hits[kRayBatch];
};
RayBatch ray_batch;

}  // namespace

void open_patch_table(const Camera& camera) {
    close_patch_table();
    if (ray_caster.world == nullptr) return;
    if (!(abs_of(camera.x) < kIndexedRange && abs_of(camera.z) < kIndexedRange)) return;
    if (++patch_table.stamp == 0) {
        // After 2^32 frames: forget every entry rather than trust one from long ago.
        for (uint32_t& stamp : patch_table.stamps) stamp = 0;
        patch_table.stamp = 1;
    }
    patch_table.base_x = floor_to_int(2.0f * camera.x) - kPatchTableSide / 2;
    patch_table.base_z = floor_to_int(2.0f * camera.z) - kPatchTableSide / 2;
    patch_table.cache = &ray_caster.world->world;
}

void close_patch_table() { patch_table.cache = nullptr; }

FieldPatch cell_centre_patch(const ChunkCache& cache, int32_t hx, int32_t hz) {
    FieldCursor cursor = {&cache, nullptr, 0, 0, false, {}};
    return cursor.patch_at(hx, hz);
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

void cast_view_rays(const Camera& camera, int count, const float* sx, const float* sy, RaySample* samples,
                    float* depths) {
    ray_caster.last_ray_depth = kNoDepth;
    const RunState* world = ray_caster.world;
    if (world == nullptr) {
        for (int i = 0; i < count; ++i) {
            samples[i] = kVoidColour;
            depths[i] = kNoDepth;
        }
        return;
    }
    for (int first = 0; first < count; first += kRayBatch) {
        int size = count - first < kRayBatch ? count - first : kRayBatch;
        for (int i = 0; i < size; ++i) {
            ray_batch.prepared[i] = prepare_ray(camera, sx[first + i], sy[first + i], *world);
        }
        march_lanes(ray_batch.prepared, size, *world, ray_batch.hits);
        for (int i = 0; i < size; ++i) {
            samples[first + i] = finish_ray(camera, ray_batch.prepared[i], ray_batch.hits[i], *world, depths[first + i]);
        }
    }
    if (count > 0) ray_caster.last_ray_depth = depths[count - 1];
}
