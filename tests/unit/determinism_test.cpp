#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "core/scalar_math.h"
#include "world/chunk_cache.h"
#include "world/random.h"

// The Linux and the Windows build must compute the very same bits. These digests were
// taken once and hold in both builds; a change of evaluation order, a contracted
// multiply-add or a library call in place of the game's own functions breaks them.
namespace {

uint32_t fnv_step(uint32_t digest, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        digest ^= (word >> (8 * i)) & 0xFFu;
        digest *= 16777619u;
    }
    return digest;
}

uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

}  // namespace

TEST(Determinism, ScalarMathBitsMatchTheReferenceDigest) {
    uint32_t digest = 2166136261u;
    for (int i = -20000; i <= 20000; ++i) {
        float x = static_cast<float>(i) * 0.0137f;
        digest = fnv_step(digest, bits(fast_sin(x)));
        digest = fnv_step(digest, bits(fast_cos(x * 31.0f)));
        digest = fnv_step(digest, bits(fast_sqrt(x * x * 3.7f)));
        digest = fnv_step(digest, bits(quick_sqrt(x * 11.0f)));
    }
    EXPECT_EQ(digest, 1374939273u);
}

TEST(Determinism, NoiseAndHashBitsMatchTheReferenceDigest) {
    uint32_t digest = 2166136261u;
    Rng state = 104729;
    for (int i = -300; i <= 300; ++i) {
        for (int j = -40; j <= 40; ++j) {
            float x = static_cast<float>(i) * 0.73f;
            float z = static_cast<float>(j) * 1.91f;
            digest = fnv_step(digest, bits(value_noise(x, z, 104729u)));
            digest = fnv_step(digest, coord_hash(i, j, 0x4e87a2f1u) ^ coord_hash_ns(j, i, 7u));
        }
        digest = fnv_step(digest, next_random(state));
    }
    EXPECT_EQ(digest, 3095378025u);
}
