#pragma once
// The march of march() for several rays at once, written once for any lane width. Each
// lane performs exactly the operations of the scalar march on its own ray, in the same
// order and in the same single precision, so its result is bit for bit the scalar one;
// lanes run side by side only to overlap their long chains of dependent divisions and to
// replace unpredictable branches by masks. A ray that ends frees its lane for the next ray.
//
// V supplies the vector type and its operations (see SseLanes in ray_caster.cpp and
// AvxLanes in ray_march_avx2.cpp). ray_march_avx2.cpp includes this file inside its AVX2
// target region, after every other header, so that only these functions become AVX2
// code; they sit in an unnamed namespace, so no copy is shared between the two files.
#include <bit>
#include <cstdint>

#include "render/march_parts.h"

namespace ray_march {
namespace {

template <class V>
struct LaneOps {
    using F = typename V::F;
    using I = typename V::I;
    // b < a ? b : a and b > a ? b : a per lane, as min_of and max_of (NaN and zero signs
    // included: the vector min and max answer x < y ? x : y and x > y ? x : y).
    [[gnu::always_inline]] static inline F min(F a, F b) { return V::lesser(b, a); }
    [[gnu::always_inline]] static inline F max(F a, F b) { return V::greater(b, a); }
    [[gnu::always_inline]] static inline F negate(F a) { return V::bxor(a, V::set(-0.0f)); }

    // vault_height per lane: min(1, max(0, o)) as std::min and std::max pick.
    [[gnu::always_inline]] static inline F vault(F openness, F ceiling) {
        F zero = V::zero();
        F one = V::set(1.0f);
        F a = max(zero, openness);
        a = min(one, a);
        F rise = V::mul(V::mul(V::sub(ceiling, V::set(1.6f)), a), V::sub(V::set(2.0f), a));
        return V::add(V::set(1.6f), rise);
    }

    // least_on_interval per lane over [0, d] of a quadratic whose d-free parts are
    // worked out once (LaneQuadratic): the bisection asks the same quadratic many times.
    // The vertex term is computed everywhere and used only where the scalar condition holds.
    struct LaneQuadratic {
        F q0;
        F q1;
        F q2;
        F two_q2;
        F opens_upward;  // q2 > 0 and q1 < 0
        F vertex;
    };
    [[gnu::always_inline]] static inline LaneQuadratic quadratic(F q0, F q1, F q2) {
        F opens_upward = V::band(V::gt(q2, V::zero()), V::lt(q1, V::zero()));
        F vertex = V::sub(q0, V::div(V::mul(q1, q1), V::mul(V::set(4.0f), q2)));
        return {q0, q1, q2, V::mul(V::set(2.0f), q2), opens_upward, vertex};
    }
    [[gnu::always_inline]] static inline F least(const LaneQuadratic& q, F d) {
        F at_d = V::add(V::mul(V::add(V::mul(q.q2, d), q.q1), d), q.q0);
        F m = min(q.q0, at_d);
        F inside = V::band(q.opens_upward, V::gt(V::add(V::mul(q.two_q2, d), q.q1), V::zero()));
        return V::select(inside, min(m, q.vertex), m);
    }

    // Half-cell index per lane as half_cell_index computes it (only for lanes in range).
    [[gnu::always_inline]] static inline I half_cell(F p, F dir, F tie) {
        F twice = V::mul(V::set(2.0f), p);
        I index = V::truncate(twice);
        index = V::add_int(index, V::as_int(V::gt(V::to_float(index), twice)));
        F below = V::band(V::lt(dir, V::zero()), V::lt(V::sub(p, V::mul(V::to_float(index), V::set(kCellSize))), tie));
        return V::add_int(index, V::as_int(below));
    }

    [[gnu::always_inline]] static inline F edge_time(F p, F origin, F dir, F inverse) {
        F ahead = V::sub(V::add(origin, V::set(kCellSize)), p);
        F behind = V::sub(p, origin);
        F time = V::mul(V::select(V::gt(dir, V::zero()), ahead, behind), inverse);
        return V::select(V::eq(inverse, V::zero()), V::set(kNoDepth), time);
    }
};

template <class V>
struct LaneProof {
    using F = typename V::F;
    using Ops = LaneOps<V>;
    typename Ops::LaneQuadratic openness;
    typename Ops::LaneQuadratic ceiling;
    F climb;
    F height;
    [[gnu::always_inline]] inline F safe(F x) const {
        F least_openness = Ops::least(openness, x);
        F open = V::gt(least_openness, V::zero());
        F least_ceiling = Ops::least(ceiling, x);
        F below = V::ge(Ops::vault(least_openness, least_ceiling), V::add(V::mul(x, climb), height));
        return V::band(open, below);
    }
};

// The state of the rays in the lanes, one array entry per lane (structure of arrays, so
// that a field of all lanes loads as one vector). Loaded and stored without alignment
// demands, so that it may live on any stack.
template <int N>
struct LaneState {
    float t[N];
    float entry[N];
    float exit[N];
    float o0[N];
    float o1[N];
    float o2[N];
    float e0[N];
    float e1[N];
    float e2[N];
    float dir_x[N];
    float dir_y[N];
    float dir_z[N];
    float limit[N];
    float slack[N];
    float min_step[N];
    float inverse_x[N];
    float inverse_z[N];
    float tie_x[N];
    float tie_z[N];
    int32_t steps[N];
    int32_t ray[N];  // index of the lane's ray, -1 when the lane is idle
};

// Puts the ray into the lane; rays that do not march are answered at once.
template <int N>
bool load_lane(LaneState<N>& lanes, int lane, const PreparedRay& prepared, int index, MarchResult* results) {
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

constexpr int kPatchTableShift = 7;
static_assert(1 << kPatchTableShift == kPatchTableSide);

// enter_cell for every lane in the mask at once. Lanes whose cell lies in the frame's
// table find it there by a vector index (lanes elsewhere read their chunks one by one);
// the patches then become one vector per field together (V::load_patches), so that no
// field is written lane by lane and read back as a vector.
template <class V>
void enter_lanes(LaneState<V::kCount>& lanes, int entering, typename V::F t, typename V::F px, typename V::F pz,
                 const PatchTable& table, const ChunkCache* cache, FieldCursor* cursors,
                 const PreparedRay* prepared) {
    using F = typename V::F;
    using I = typename V::I;
    using Ops = LaneOps<V>;
    constexpr int kLanes = V::kCount;
    F dx = V::load(lanes.dir_x);
    F dz = V::load(lanes.dir_z);
    I hx = Ops::half_cell(px, dx, V::load(lanes.tie_x));
    I hz = Ops::half_cell(pz, dz, V::load(lanes.tie_z));
    F range = V::set(kIndexedRange);
    F negative_range = V::set(-kIndexedRange);
    F x_in_range = V::band(V::lt(px, range), V::gt(px, negative_range));
    F z_in_range = V::band(V::lt(pz, range), V::gt(pz, negative_range));
    int indexed = entering & V::bits(V::band(x_in_range, z_in_range));
    // Entering lanes whose cell lies in the frame's table read it there, all at once; the
    // index of every other lane is 0, a harmless patch whose values are never kept.
    int tabled = 0;
    I index = V::set_int(0);
    if (table.cache == cache) {
        I ix = V::sub_int(hx, V::set_int(table.base_x));
        I iz = V::sub_int(hz, V::set_int(table.base_z));
        I outside = V::and_int(V::or_int(ix, iz), V::set_int(~(kPatchTableSide - 1)));
        F inside = V::as_float(V::eq_int(outside, V::set_int(0)));
        tabled = indexed & V::bits(inside);
        index = V::and_int(V::add_int(V::template shift_left<kPatchTableShift>(iz), ix), V::as_int(V::mask_of(tabled)));
    }
    int32_t indices[kLanes];
    V::store_int(indices, index);
    const FieldPatch* patches[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) patches[lane] = &table.patches[indices[lane]];
    // The rest of the indexed lanes read their chunks, lane by lane.
    if (int rest = indexed & ~tabled; rest != 0) {
        int32_t hxs[kLanes];
        int32_t hzs[kLanes];
        V::store_int(hxs, hx);
        V::store_int(hzs, hz);
        for (; rest != 0; rest &= rest - 1) {
            int lane = std::countr_zero(static_cast<unsigned>(rest));
            patches[lane] = &patch_of_cell(table, cursors[lane], hxs[lane], hzs[lane]);
        }
    }
    if (indexed != 0) {
        F x0 = V::mul(V::to_float(hx), V::set(kCellSize));
        F z0 = V::mul(V::to_float(hz), V::set(kCellSize));
        F l = V::sub(V::sub(px, x0), V::set(0.25f));
        F m = V::sub(V::sub(pz, z0), V::set(0.25f));
        F into = V::mask_of(indexed);
        // The fields in FieldPatch order: openness, ceiling, openness_dx, openness_dz,
        // ceiling_dx, ceiling_dz, openness_dxdz, ceiling_dxdz.
        F patch[8];
        V::load_patches(patches, patch);
        // along_ray per lane, kept only in the lanes that entered.
        auto along = [&](F value, F d_dx, F d_dz, F d_dxdz, float* c0s, float* c1s, float* c2s) {
            F c0 = V::add(V::add(V::add(value, V::mul(d_dx, l)), V::mul(d_dz, m)), V::mul(V::mul(d_dxdz, l), m));
            F c1 = V::add(V::mul(V::add(V::mul(d_dxdz, m), d_dx), dx), V::mul(V::add(V::mul(d_dxdz, l), d_dz), dz));
            F c2 = V::mul(V::mul(dx, d_dxdz), dz);
            V::store(c0s, V::select(into, c0, V::load(c0s)));
            V::store(c1s, V::select(into, c1, V::load(c1s)));
            V::store(c2s, V::select(into, c2, V::load(c2s)));
        };
        along(patch[0], patch[2], patch[3], patch[6], lanes.o0, lanes.o1, lanes.o2);
        along(patch[1], patch[4], patch[5], patch[7], lanes.e0, lanes.e1, lanes.e2);
        F tx = Ops::edge_time(px, x0, dx, V::load(lanes.inverse_x));
        F tz = Ops::edge_time(pz, z0, dz, V::load(lanes.inverse_z));
        V::store(lanes.entry, V::select(into, t, V::load(lanes.entry)));
        V::store(lanes.exit, V::select(into, V::add(t, Ops::min(tx, tz)), V::load(lanes.exit)));
    }
    // Lanes beyond the indexed range take the general path, one by one.
    int general = entering & ~indexed;
    if (general == 0) return;
    float ts[kLanes];
    float xs[kLanes];
    float zs[kLanes];
    V::store(ts, t);
    V::store(xs, px);
    V::store(zs, pz);
    for (; general != 0; general &= general - 1) {
        int lane = std::countr_zero(static_cast<unsigned>(general));
        MarchCell cell;
        enter_cell(cell, prepared[lanes.ray[lane]].ray, table, cursors[lane], ts[lane], {xs[lane], 0.0f, zs[lane]});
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

template <class V>
void march_lanes(const PreparedRay* prepared, int count, const RunState& world, MarchResult* results) {
    using F = typename V::F;
    using I = typename V::I;
    using Ops = LaneOps<V>;
    constexpr int kLanes = V::kCount;
    LaneState<kLanes> lanes = {};
    const PatchTable& table = frame_patch_table();
    FieldCursor cursors[kLanes] = {};
    int next = 0;
    int active = 0;
    // Fills the lane with the next ray that marches; when none is left the lane goes idle.
    auto refill = [&](int lane) {
        lanes.ray[lane] = -1;
        while (next < count) {
            int index = next++;
            if (load_lane(lanes, lane, prepared[index], index, results)) {
                // A fresh cursor, set field by field rather than copied whole through the stack.
                cursors[lane].cache = &world.world;
                cursors[lane].chunk = nullptr;
                cursors[lane].remembered = false;
                active |= 1 << lane;
                return;
            }
        }
        active &= ~(1 << lane);
    };
    for (int lane = 0; lane < kLanes; ++lane) refill(lane);
    if (active == 0) return;
    const Ray& any = prepared[0].ray;
    const F eye_x = V::set(any.eye.x);
    const F eye_y = V::set(any.eye.y);
    const F eye_z = V::set(any.eye.z);
    const F floor_level = V::set(any.floor_level);

    // Answers the rays of the lanes in ended (their kinds given by the other masks, kNone
    // where none holds) and refills those lanes.
    auto finish = [&](int ended, int on_floor, int in_wall, int at_ceiling) {
        for (; ended != 0; ended &= ended - 1) {
            int lane = std::countr_zero(static_cast<unsigned>(ended));
            int bit = 1 << lane;
            HitKind kind = (on_floor & bit)     ? HitKind::kFloor
                           : (in_wall & bit)    ? HitKind::kWall
                           : (at_ceiling & bit) ? HitKind::kCeiling
                                                : HitKind::kNone;
            results[lanes.ray[lane]] = {kind, kind == HitKind::kNone ? -1.0f : lanes.t[lane]};
            refill(lane);
        }
    };

    // Each pass tests every lane; lanes whose ray ends are refilled at once and sit out the
    // step of this pass, so that the others need not wait for a pass of their own. A
    // refilled lane starts with the first test of the next pass, as a new ray should.
    while (active != 0) {
        F t = V::load(lanes.t);
        F reach = V::load(lanes.limit);
        int over = active & V::bits(V::gt(t, reach));
        int live = active & ~over;
        F dx = V::load(lanes.dir_x);
        F dy = V::load(lanes.dir_y);
        F dz = V::load(lanes.dir_z);
        F px = V::add(eye_x, V::mul(t, dx));
        F py = V::add(eye_y, V::mul(t, dy));
        F pz = V::add(eye_z, V::mul(t, dz));
        F height = V::sub(py, floor_level);
        int entering = live & V::bits(V::ge(t, V::sub(V::load(lanes.exit), V::load(lanes.slack))));
        if (entering != 0) enter_lanes<V>(lanes, entering, t, px, pz, table, &world.world, cursors, prepared);
        F o1 = V::load(lanes.o1);
        F o2 = V::load(lanes.o2);
        F e1 = V::load(lanes.e1);
        F e2 = V::load(lanes.e2);
        F s = V::sub(t, V::load(lanes.entry));
        F s2 = V::mul(s, s);
        F openness = V::add(V::add(V::load(lanes.o0), V::mul(o1, s)), V::mul(o2, s2));
        F ceiling = V::add(V::add(V::load(lanes.e0), V::mul(e1, s)), V::mul(e2, s2));
        F headroom = Ops::vault(openness, ceiling);

        int on_floor = live & V::bits(V::le(height, V::zero()));
        int in_wall = live & ~on_floor & V::bits(V::le(openness, V::zero()));
        int at_ceiling = live & ~on_floor & ~in_wall & V::bits(V::ge(height, headroom));
        int open_land = live & ~on_floor & ~in_wall & ~at_ceiling & V::bits(V::eq(headroom, V::set(kOpenLandCeiling)));
        int gone = 0;
        if (open_land != 0) {
            float xs[kLanes], zs[kLanes], hs[kLanes], is[kLanes];
            V::store(xs, px);
            V::store(zs, pz);
            V::store(hs, height);
            V::store(is, headroom);
            for (int lane = 0; lane < kLanes; ++lane) {
                if (!(open_land & (1 << lane))) continue;
                Vec3 p = {xs[lane], 0.0f, zs[lane]};
                if (beyond_open_land_reach(prepared[lanes.ray[lane]].ray, p, hs[lane], is[lane], lanes.t[lane],
                                           lanes.limit[lane])) {
                    gone |= 1 << lane;
                }
            }
        }
        int ended = over | on_floor | in_wall | at_ceiling | gone;
        int stepping = live & ~ended;
        if (ended != 0) finish(ended, on_floor, in_wall, at_ceiling);
        if (stepping == 0) continue;

        F climb = Ops::max(dy, V::zero());
        F slope = V::add(o1, V::mul(V::mul(V::set(2.0f), o2), s));
        F to_limit = V::sub(reach, t);
        F step = Ops::min(V::sub(V::load(lanes.exit), t), to_limit);
        F fall = Ops::max(V::zero(), Ops::negate(Ops::min(slope, V::add(slope, V::mul(V::mul(V::set(2.0f), o2), step)))));
        step = V::select(V::gt(fall, V::set(0.000001f)), Ops::min(step, V::div(openness, fall)), step);
        step = V::select(V::lt(dy, V::set(-0.00001f)), Ops::min(step, V::div(height, Ops::negate(dy))), step);
        step = V::select(V::gt(climb, V::set(0.00001f)), Ops::min(step, V::div(V::sub(headroom, height), climb)), step);

        LaneProof<V> proof = {Ops::quadratic(openness, slope, o2),
                              Ops::quadratic(ceiling, V::add(e1, V::mul(V::mul(V::set(2.0f), e2), s)), e2), climb,
                              height};
        int unproved = stepping & ~V::bits(proof.safe(step));
        if (unproved != 0) {
            F lo = V::zero();
            F hi = step;
            for (int i = 0; i < kBisections; ++i) {
                F mid = V::mul(V::add(lo, hi), V::set(0.5f));  // exactly (lo + hi) / 2
                F ok = proof.safe(mid);
                lo = V::select(ok, mid, lo);
                hi = V::select(ok, hi, mid);
            }
            step = V::select(V::mask_of(unproved), lo, step);
        }
        int out_of_reach = stepping & V::bits(V::ge(step, to_limit));
        int advancing = stepping & ~out_of_reach;
        F moves = V::mask_of(advancing);
        F advanced = V::add(t, Ops::max(step, V::load(lanes.min_step)));
        // Lanes refilled above hold their new ray's start: read t back rather than reuse it.
        V::store(lanes.t, V::select(moves, advanced, V::load(lanes.t)));
        // Counting a step subtracts the all-ones mask (-1) from the lane's count.
        I steps = V::sub_int(V::load_int(lanes.steps), V::as_int(moves));
        V::store_int(lanes.steps, steps);
        int capped = advancing & V::bits(V::as_float(V::eq_int(steps, V::set_int(kMaxMarchSteps))));
        if ((out_of_reach | capped) != 0) finish(out_of_reach | capped, 0, 0, 0);
    }
}

}  // namespace
}  // namespace ray_march
