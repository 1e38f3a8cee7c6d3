#pragma once
// The pieces of the view-ray march that the scalar march and the lane marches share. Only
// ray_caster.cpp and ray_march_avx2.cpp include this header, and patch_table.cpp, which
// holds the patch table. Its functions sit in an
// unnamed namespace, so each of the two files compiles its own copy for its own target:
// nothing compiled for AVX2 can be picked by the linker for code that runs without the
// CPU check.
#include <cstdint>

#include "core/records.h"
#include "core/scalar_math.h"
#include "core/vec3.h"
#include "render/camera.h"
#include "render/ray_caster.h"
#include "world/chunk_cache.h"
#include "world/world_queries.h"

namespace ray_march {

constexpr int kMaxMarchSteps = 512;
constexpr int kBisections = 7;
constexpr float kCellSize = 0.5f;
constexpr float kOpenLandCeiling = 18.0f;
constexpr float kOpenLandRadiusSq = 1008016.0f;  // 1004 squared

// Within this range half-cell indices are exact integers and x0 + 0.25 is exact, so the
// integer path reads the very samples that sample_field_patch would.
constexpr float kIndexedRange = 1048576.0f;

constexpr FieldPatch kUncachedPatch = {-1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

enum class HitKind { kNone, kFloor, kWall, kCeiling, kRing };

// A field along the ray inside one half-unit cell: value(s) = c0 + c1 * s + c2 * s^2 with
// s measured from where the ray entered the cell. Exact, because the field is bilinear.
struct Quadratic {
    float c0;
    float c1;
    float c2;
};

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

// A ray ready to march: its direction, its ring hit and how far the march may go.
struct PreparedRay {
    Vec3 dir;
    Ray ray;
    float ring_t;
    float limit;
    bool marches;  // false when the view radius is 0 or the direction degenerate
};

struct MarchResult {
    HitKind kind;
    float t;
};

// Reads cell-centre patches along one ray, remembering the chunk of the last read: a ray
// crosses many cells of the same chunk.
struct FieldCursor {
    const ChunkCache* cache;
    const Chunk* chunk;  // null when the remembered chunk is not cached
    int32_t chunk_x;
    int32_t chunk_z;
    bool remembered;
    FieldPatch read;  // the last patch read outside the frame's table
};

// Cell-centre patches of the current frame, in a square of half-cells around the eye (64
// units across, more than the view radius of 25 in every direction). Held by
// patch_table.cpp for the process lifetime, written by the main thread and the render
// workers while open_patch_table fills it (each worker its own rows), read-only while the
// frame's rays are cast, closed by close_patch_table. A march takes it once, before its
// loop, and hands it down.
constexpr int kPatchTableSide = 128;
constexpr int kPatchTableEntries = kPatchTableSide * kPatchTableSide;

struct PatchTable {
    const ChunkCache* cache;  // null while closed
    int32_t base_x;           // half-cell index of entry (0, 0)
    int32_t base_z;
    FieldPatch patches[kPatchTableEntries];
};
PatchTable& frame_patch_table();

// The eight-lane march over count prepared rays: the same results as the four-lane one.
// Compiled for AVX2; call only where the CPU has it.
void march_eight_lanes(const PreparedRay* prepared, int count, const RunState& world, MarchResult* results);

namespace {

inline float min_of(float a, float b) { return b < a ? b : a; }
inline float max_of(float a, float b) { return b > a ? b : a; }
inline float abs_of(float a) { return a < 0.0f ? -a : a; }

inline float value_at(const Quadratic& q, float s) { return q.c0 + q.c1 * s + q.c2 * (s * s); }
inline float slope_at(const Quadratic& q, float s) { return q.c1 + 2.0f * q.c2 * s; }

inline Quadratic along_ray(float value, float d_dx, float d_dz, float d_dxdz, float l, float m, Vec3 d) {
    return {value + d_dx * l + d_dz * m + d_dxdz * l * m, (d_dxdz * m + d_dx) * d.x + (d_dxdz * l + d_dz) * d.z,
            d.x * d_dxdz * d.z};
}

// Lower corner of the half-unit cell holding coordinate p; on a boundary a ray running
// towards smaller values belongs to the cell below. The general form, for coordinates
// beyond the range of the integer path below.
inline float cell_origin(float p, float dir, float length) {
    float origin = floor_float(2.0f * p) / 2.0f;
    if (dir < 0.0f && p - origin < 0.00001f * (-dir) / length) origin -= kCellSize;
    return origin;
}

// The field patch at the centre of half-cell (gx, gz) of a chunk: what sample_field_patch
// answers there, with both fractions 0.5, written out so that it inlines.
inline FieldPatch centre_of_cell(const Chunk& chunk, int32_t gx, int32_t gz) {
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

inline FieldCursor fresh_cursor(const ChunkCache& cache) { return {&cache, nullptr, 0, 0, false, {}}; }

inline FieldPatch cursor_patch(FieldCursor& cursor, int32_t hx, int32_t hz) {
    int32_t cx = hx >> 5;  // 32 half-cells to a chunk
    int32_t cz = hz >> 5;
    if (!cursor.remembered || cx != cursor.chunk_x || cz != cursor.chunk_z) {
        cursor.chunk = find_chunk(*cursor.cache, cx, cz);
        cursor.chunk_x = cx;
        cursor.chunk_z = cz;
        cursor.remembered = true;
    }
    if (cursor.chunk == nullptr) return kUncachedPatch;
    return centre_of_cell(*cursor.chunk, hx & 31, hz & 31);
}

// The patch of half-cell (hx, hz): from the frame's table when it is open for this world
// and the cell lies inside it, else straight from the chunk. Always inlined: GCC does not
// inline a plain inline function into the AVX2 march, whose target differs.
[[gnu::always_inline]] inline const FieldPatch& patch_of_cell(const PatchTable& table, FieldCursor& cursor,
                                                              int32_t hx, int32_t hz) {
    if (table.cache == cursor.cache) {
        uint32_t ix = static_cast<uint32_t>(hx - table.base_x);
        uint32_t iz = static_cast<uint32_t>(hz - table.base_z);
        if (ix < kPatchTableSide && iz < kPatchTableSide) return table.patches[iz * kPatchTableSide + ix];
    }
    cursor.read = cursor_patch(cursor, hx, hz);
    return cursor.read;
}

inline float time_to_cell_edge(float p, float origin, float dir, float inverse) {
    if (inverse == 0.0f) return kNoDepth;
    return (dir > 0.0f ? (origin + kCellSize - p) : (p - origin)) * inverse;
}

// Half-cell index of coordinate p with the boundary rule of cell_origin.
// Only called within kIndexedRange, where the plain truncation cannot overflow.
inline int32_t half_cell_index(float p, float dir, float tie) {
    float twice = 2.0f * p;
    int32_t index = static_cast<int32_t>(twice);
    if (static_cast<float>(index) > twice) --index;
    if (dir < 0.0f && p - static_cast<float>(index) * kCellSize < tie) --index;
    return index;
}

inline void enter_cell(MarchCell& cell, const Ray& ray, const PatchTable& table, FieldCursor& cursor, float t, Vec3 p) {
    float x0;
    float z0;
    const FieldPatch* patch;
    if (abs_of(p.x) < kIndexedRange && abs_of(p.z) < kIndexedRange) {
        int32_t hx = half_cell_index(p.x, ray.dir.x, ray.tie_x);
        int32_t hz = half_cell_index(p.z, ray.dir.z, ray.tie_z);
        x0 = static_cast<float>(hx) * kCellSize;
        z0 = static_cast<float>(hz) * kCellSize;
        patch = &patch_of_cell(table, cursor, hx, hz);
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

inline bool beyond_open_land_reach(const Ray& ray, Vec3 p, float height, float ceiling, float t, float limit) {
    if (ceiling != kOpenLandCeiling) return false;
    float dz = p.z - kStartZ;
    float dx = p.x - kStartX;
    if (dx * dx + dz * dz < kOpenLandRadiusSq) return false;
    if (ray.dir.x * dx + ray.dir.z * dz < 0.0f) return false;
    float height_at_limit = height + (limit - t) * ray.dir.y;
    return height_at_limit > 0.0f && height_at_limit < kOpenLandCeiling;
}

}  // namespace
}  // namespace ray_march
