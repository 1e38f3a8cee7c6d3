// Geometry queries over the cached field: everything that needs to know where the walls
// are asks these. An uncached point is solid.
#include "world/world_queries.h"

#include <algorithm>

#include "core/scalar_math.h"

namespace {

constexpr float kWallStepScale = 0.3846154f;    // 1 / 2.6
constexpr float kCeilingStepScale = 0.03125f;   // 1 / 32
constexpr float kWalkableFreeClearance = 0.54f;
constexpr float kDiagonalProbe = 0.14495689f;   // 0.205 / sqrt 2
constexpr float kBossRadiusSq = 1012036.0f;     // radius 1006
// With steps of at most 0.3 this limits a sight line to 1024 * 0.3 = 307.2 units; a longer one
// counts as blocked.
constexpr int kMaxSightSteps = 1024;

// Has to agree with the -1 and 3 that sample_field reports for an uncached point.
constexpr FieldPatch kSolidPatch{-1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

FieldSample sample_at(const Chunk& chunk, int gx, int gz) { return chunk.samples[gz * kSampleSide + gx]; }

float bilinear(float s00, float s10, float s01, float s11, float fx, float fz) {
    float top = s00 + (s10 - s00) * fx;
    float bottom = s01 + (s11 - s01) * fx;
    return top + (bottom - top) * fz;
}

// Half-unit cell index and fraction along one axis of a chunk, from the local offset 0..16.
void split_local(float local, int& g, float& f) {
    // Samples lie half a unit apart: local 3.3 doubles to 6.6, so g = 6 and f = 0.6.
    float twice = 2.0f * local;
    g = static_cast<int>(truncate_toward_zero(twice));
    f = twice - static_cast<float>(g);
    // Local 16 doubles to 32, the last sample, but the callers also read g + 1. Index 31 with
    // fraction 1 yields the same sample without leaving the row.
    if (g >= kSampleSide - 1) {
        g = kSampleSide - 2;
        f = 1.0f;
    }
}

}  // namespace

SampleCell locate_sample(const ChunkCache& cache, float x, float z) {
    SampleCell cell{nullptr, 0, 0, 0.0f, 0.0f};
    int32_t ix = floor_to_int(x);
    int32_t iz = floor_to_int(z);
    const Chunk* chunk = find_chunk(cache, chunk_of_cell(ix), chunk_of_cell(iz));
    if (chunk == nullptr) return cell;
    // ix & ~15 is the chunk's first cell: x = -3.5 has ix = -4, origin -16 and local offset 12.5.
    // A tiny negative x can round to exactly 16, so the range test includes that end.
    float lx = x - static_cast<float>(ix & ~15);
    float lz = z - static_cast<float>(iz & ~15);
    // NaN and points beyond the int32 cell range land here and stay solid.
    if (!(lx >= 0.0f && lx <= 16.0f && lz >= 0.0f && lz <= 16.0f)) return cell;
    cell.chunk = chunk;
    split_local(lx, cell.gx, cell.fx);
    split_local(lz, cell.gz, cell.fz);
    return cell;
}

void sample_field(const ChunkCache& cache, float x, float z, float* openness, float* ceiling) {
    SampleCell cell = locate_sample(cache, x, z);
    if (cell.chunk == nullptr) {
        if (openness) *openness = -1.0f;
        if (ceiling) *ceiling = 3.0f;
        return;
    }
    FieldSample s00 = sample_at(*cell.chunk, cell.gx, cell.gz);
    FieldSample s10 = sample_at(*cell.chunk, cell.gx + 1, cell.gz);
    FieldSample s01 = sample_at(*cell.chunk, cell.gx, cell.gz + 1);
    FieldSample s11 = sample_at(*cell.chunk, cell.gx + 1, cell.gz + 1);
    if (openness) *openness = bilinear(s00.openness, s10.openness, s01.openness, s11.openness, cell.fx, cell.fz);
    if (ceiling) *ceiling = bilinear(s00.ceiling, s10.ceiling, s01.ceiling, s11.ceiling, cell.fx, cell.fz);
}

FieldPatch sample_field_patch(const ChunkCache& cache, float x, float z) {
    SampleCell cell = locate_sample(cache, x, z);
    if (cell.chunk == nullptr) return kSolidPatch;
    FieldSample s00 = sample_at(*cell.chunk, cell.gx, cell.gz);
    FieldSample s10 = sample_at(*cell.chunk, cell.gx + 1, cell.gz);
    FieldSample s01 = sample_at(*cell.chunk, cell.gx, cell.gz + 1);
    FieldSample s11 = sample_at(*cell.chunk, cell.gx + 1, cell.gz + 1);
    float fx = cell.fx;
    float fz = cell.fz;
    FieldPatch patch;
    patch.openness = bilinear(s00.openness, s10.openness, s01.openness, s11.openness, fx, fz);
    patch.ceiling = bilinear(s00.ceiling, s10.ceiling, s01.ceiling, s11.ceiling, fx, fz);
    // Slopes are per world unit: with samples 0.5 apart a difference counts twice, and the mixed
    // derivatives below take the factor once per axis, hence 4.
    patch.openness_dx =
        2.0f * ((s10.openness - s00.openness) + ((s11.openness - s01.openness) - (s10.openness - s00.openness)) * fz);
    patch.openness_dz =
        2.0f * ((s01.openness - s00.openness) + ((s11.openness - s10.openness) - (s01.openness - s00.openness)) * fx);
    patch.ceiling_dx =
        2.0f * ((s10.ceiling - s00.ceiling) + ((s11.ceiling - s01.ceiling) - (s10.ceiling - s00.ceiling)) * fz);
    patch.ceiling_dz =
        2.0f * ((s01.ceiling - s00.ceiling) + ((s11.ceiling - s10.ceiling) - (s01.ceiling - s00.ceiling)) * fx);
    patch.openness_dxdz = 4.0f * (s11.openness - s01.openness - s10.openness + s00.openness);
    patch.ceiling_dxdz = 4.0f * (s11.ceiling - s01.ceiling - s10.ceiling + s00.ceiling);
    return patch;
}

float ceiling_height(float openness, float ceiling) {
    float a = std::min(1.0f, std::max(0.0f, openness));
    return 1.6f + (ceiling - 1.6f) * a * (2.0f - a);
}

float headroom(const ChunkCache& cache, float x, float z) {
    float openness;
    float ceiling;
    sample_field(cache, x, z, &openness, &ceiling);
    return ceiling_height(openness, ceiling);
}

// One averaging step sharpens quick_sqrt's estimate; the test of s avoids dividing by zero at the
// start point itself.
float distance_from_start(float x, float z) {
    float q = x * x + (z - kStartZ) * (z - kStartZ);
    float s = quick_sqrt(q);
    return s > 0.0f ? (q / s + s) * 0.5f : 0.0f;
}

float distance_sq(float x0, float z0, float x1, float z1) { return (x0 - x1) * (x0 - x1) + (z0 - z1) * (z0 - z1); }

// The larger term wins, so a point is blocked only when it is both beyond ring_radius and above
// gate_opening. At radius 150, distance 152 and height 1, an opening of 0 gives -1 (blocked) and
// an opening of 2 gives 1 (free).
float ring_barrier(const WorldView& world, float x, float y, float z) {
    if (world.ring_radius <= 0.0f) return kNothingHit;
    return std::max(world.ring_radius - distance_from_start(x, z), world.gate_opening - y);
}

float clearance(const WorldView& world, float x, float z) {
    float openness;
    sample_field(*world.cache, x, z, &openness, nullptr);
    return std::min(openness, ring_barrier(world, x, kBodyProbeHeight, z));
}

// Expects y measured from the floor. The result is a cautious step, not a true distance: under a
// ceiling of 18 the height beside a wall rises by 2 * 16.4 = 32.8 per unit of openness, so the raw
// vertical gap can far overstate the room left.
float scene_distance(const WorldView& world, float x, float y, float z) {
    float openness;
    float ceiling;
    sample_field(*world.cache, x, z, &openness, &ceiling);
    float h = ceiling_height(openness, ceiling);
    float d = std::min(ring_barrier(world, x, y, z), y);
    d = std::min(d, openness * kWallStepScale);
    return std::min(d, (h - y) * kCeilingStepScale);
}

bool walkable(const WorldView& world, float x, float z) {
    float centre = clearance(world, x, z);
    if (centre >= kWalkableFreeClearance) return true;
    if (centre <= 0.0f) return false;
    // Between the two limits the body may still overlap a wall, so four points along the axes and
    // then four on the diagonals must be open too.
    for (int i = -1; i <= 1; i += 2) {
        float offset = kBodyRadius * static_cast<float>(i);
        if (clearance(world, x + offset, z) <= 0.0f || clearance(world, x, z + offset) <= 0.0f) return false;
    }
    for (int i = -1; i <= 1; i += 2) {
        for (int j = -1; j <= 1; j += 2) {
            float dx = kDiagonalProbe * static_cast<float>(j);
            float dz = kDiagonalProbe * static_cast<float>(i);
            if (clearance(world, x + dx, z + dz) <= 0.0f) return false;
        }
    }
    return true;
}

bool spot_free(const WorldView& world, float x, float z, float scale) {
    if (scale != 1.0f && distance_sq(x, z, kStartX, kStartZ) < kBossRadiusSq) return false;
    // Both limits grow with scale: scale 2 needs more than 0.96 clearance and at least 3.88
    // headroom.
    return clearance(world, x, z) > 0.48f * scale && headroom(*world.cache, x, z) >= 1.94f * scale;
}

bool line_of_sight(const WorldView& world, Vec3 from, Vec3 to, float floor_level) {
    Vec3 v{to.x - from.x, to.y - from.y, to.z - from.z};
    float len = fast_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Returning here also keeps a zero length out of the divisions below.
    if (len < 0.02f) return true;
    Vec3 dir{v.x / len, v.y / len, v.z / len};
    float t = 0.0f;
    for (int steps = 0; t < len && steps < kMaxSightSteps; ++steps) {
        float d = scene_distance(world, from.x + t * dir.x, from.y + t * dir.y - floor_level, from.z + t * dir.z);
        if (d <= 0.0001f) return false;
        // Advancing by only part of the estimate, and never by more than 0.3, lowers the risk of
        // stepping across a thin wall.
        t = t + std::min(0.3f, 0.8f * d);
    }
    return t >= len;
}

bool hidden_from_player(const WorldView& world, const Player& player, float x, float z, float floor_level) {
    float px = player.pos.x;
    float pz = player.pos.z;
    float dx = x - px;
    float dz = z - pz;
    // Signed distance ahead along the view direction of a point 1 above floor_level; at yaw 0 and
    // pitch 0 it is simply dz.
    float f = (fast_sin(player.yaw) * dx + fast_cos(player.yaw) * dz) * fast_cos(player.pitch) +
              fast_sin(player.pitch) * (floor_level + 1.0f - player.pos.y);
    if (f < -1.25f) return true;
    float h = fast_sqrt(dx * dx + dz * dz);
    // The samples 0.5 apart are counted, not accumulated, so a far point cannot stall them.
    for (int k = 1;; ++k) {
        float l = 0.5f * static_cast<float>(k);
        // Ends the loop at once when h is 0 or NaN, before the division by h.
        if (!(l < h)) break;
        float u = l / h;
        // The wall must be deeper the nearer the sample is to the target: halfway, u = 0.5 needs a
        // clearance below -0.81, while close to the player little more than -0.03 is enough.
        if (-1.56f * u - 0.03f > clearance(world, px + dx * u, pz + dz * u)) return true;
    }
    return false;
}
