/*
 * Supplies two kinds of randomness. The xorshift stream advances a state passed in by the caller,
 * so its results depend on the order of draws. The coordinate hashes keep no state and give the
 * same value for the same point and seed, and value_noise blends four of them, so chunks agree
 * along their borders in whatever order they are computed.
 */
#include "world/random.h"

#include "core/records.h"
#include "core/scalar_math.h"

// A state of 0 stays 0 through all three shifts, so the seed must be non-zero.
uint32_t next_random(Rng& state) {
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

uint32_t random_below(Rng& state, uint32_t n) { return next_random(state) % n; }

float random_unit(RunState& run) {
    // 1.52590219e-05 is the float nearest 1/65535, so 65535 maps to exactly 1.
    return static_cast<float>(next_random(run.creature_rng) & 0xFFFFu) * 1.52590219e-05f;
}

uint32_t hash_mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return h;
}

uint32_t coord_hash(int32_t x, int32_t z, uint32_t world_seed) {
    return hash_mix((static_cast<uint32_t>(x) * kHashMulX) ^ (static_cast<uint32_t>(z) * kHashMulZ) ^
                    world_seed);
}

uint32_t coord_hash_ns(int32_t x, int32_t z, uint32_t world_seed) {
    return hash_mix((static_cast<uint32_t>(x) * kHashMulX) ^ (static_cast<uint32_t>(z) * kHashMulZ) ^
                    world_seed ^ kHashSaltNs);
}

namespace {
float lattice_value(int32_t i, int32_t j, uint32_t world_seed) {
    return static_cast<float>(coord_hash(i, j, world_seed) & 0xFFu);
}
}  // namespace

float value_noise(float x, float z, uint32_t world_seed) {
    float u = x * 0.25f;
    float v = z * 0.25f;
    int32_t i = floor_to_int(u);
    int32_t j = floor_to_int(v);
    // Wrap-around neighbours keep the hash defined even at the int32 edge.
    int32_t i1 = static_cast<int32_t>(static_cast<uint32_t>(i) + 1u);
    int32_t j1 = static_cast<int32_t>(static_cast<uint32_t>(j) + 1u);
    float h00 = lattice_value(i, j, world_seed);
    float h10 = lattice_value(i1, j, world_seed);
    float h01 = lattice_value(i, j1, world_seed);
    float h11 = lattice_value(i1, j1, world_seed);
    float fu = u - static_cast<float>(i);
    // This curve has zero slope at both ends, so the noise shows no creases along the lattice
    // lines.
    float su = fu * fu * (3.0f - 2.0f * fu);
    float fv = v - static_cast<float>(j);
    float sv = fv * fv * (3.0f - 2.0f * fv);
    float top = h00 + (h10 - h00) * su;
    float bottom = h01 + (h11 - h01) * su;
    float n = top + (bottom - top) * sv;
    // Centres the corner range 0..255 on zero: 255 gives 127.5 * 0.0018823529, about 0.24.
    return (n - 127.5f) * 0.0018823529f;
}
