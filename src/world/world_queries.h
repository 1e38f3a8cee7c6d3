#pragma once
#include <cstdint>

#include "core/records.h"
#include "core/vec3.h"
#include "world/chunk_cache.h"

// What the geometry queries see: the cached field plus the ring whose closed gate bars the
// way. Built per call from the RunState (world_view); holds no state of its own.
struct WorldView {
    const ChunkCache* cache;
    float ring_radius;   // 150, 500, 1000, or 0 when no ring bars the way
    float gate_opening;  // height of the gate's lower edge above the floor, 0..18
};

inline WorldView world_view(const RunState& run) { return {&run.world, run.ring_radius, run.gate_opening}; }

// Field value and derivatives at a point, for exact ray-versus-bilinear-patch tests. A
// value returned to the caller; never stored.
struct FieldPatch {
    float openness;
    float ceiling;
    float openness_dx;
    float openness_dz;
    float ceiling_dx;
    float ceiling_dz;
    float openness_dxdz;
    float ceiling_dxdz;
};
static_assert(sizeof(FieldPatch) == 32);

// The half-unit sample cell under a point and the fractions inside it. A value returned to
// the caller; it points into the cache and is stale after the next stream_world.
struct SampleCell {
    const Chunk* chunk;  // null: the point's chunk is not cached (solid)
    int gx;              // 0..31
    int gz;
    float fx;  // 0..1
    float fz;
};

constexpr float kBodyRadius = 0.205f;
constexpr float kBodyProbeHeight = 1.95f;
constexpr float kNothingHit = 10000.0f;

SampleCell locate_sample(const ChunkCache& cache, float x, float z);
// Bilinear openness and ceiling; an uncached point reads openness -1, ceiling 3. Either
// output may be null.
void sample_field(const ChunkCache& cache, float x, float z, float* openness, float* ceiling);
FieldPatch sample_field_patch(const ChunkCache& cache, float x, float z);

// Ceiling above the floor, curving down to 1.6 where openness falls to 0 at a wall.
float ceiling_height(float openness, float ceiling);
float headroom(const ChunkCache& cache, float x, float z);

float distance_from_start(float x, float z);
float distance_sq(float x0, float z0, float x1, float z1);

// Positive inside the ring, and outside it below the gate's lower edge; y above the floor.
float ring_barrier(const WorldView& world, float x, float y, float z);
// > 0: a standing body may occupy the point's centre.
float clearance(const WorldView& world, float x, float z);
// Safe marching step to walls, floor, ceiling and gate; y above the floor.
float scene_distance(const WorldView& world, float x, float y, float z);

// Can a body of radius 0.205 stand here (at most nine clearance probes).
bool walkable(const WorldView& world, float x, float z);
// Is the point free for a creature of this scale (1 ordinary, 6 the boss).
bool spot_free(const WorldView& world, float x, float z, float scale);
// Is the segment (absolute heights) free of walls, floor, ceiling and closed gate; at most
// 1024 marching steps, a march that runs out counts as blocked.
bool line_of_sight(const WorldView& world, Vec3 from, Vec3 to, float floor_level);
// Is the ground point out of the player's view: behind the player or behind walls.
bool hidden_from_player(const WorldView& world, const Player& player, float x, float z, float floor_level);
