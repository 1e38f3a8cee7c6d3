// The batch march eight lanes wide, for processors with AVX2. The same per-lane operations
// in the same order as the four-lane march (lane_march.h), so the same bits.
//
// Every header is included before the AVX2 target region opens: functions they define
// stay compiled for the baseline processor, and only the functions defined inside the
// region (the lane operations and march_eight_lanes) use AVX2. FMA is not enabled, and
// -ffp-contract=off keeps products and sums apart anyway.
#include <immintrin.h>

#include <cstdint>

#include "core/records.h"
#include "render/march_parts.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "render/lane_march.h"

namespace ray_march {
namespace {

struct AvxLanes {
    using F = __m256;
    using I = __m256i;
    static constexpr int kCount = 8;
    [[gnu::always_inline]] static inline F set(float value) { return _mm256_set1_ps(value); }
    [[gnu::always_inline]] static inline F zero() { return _mm256_setzero_ps(); }
    [[gnu::always_inline]] static inline F add(F a, F b) { return _mm256_add_ps(a, b); }
    [[gnu::always_inline]] static inline F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    [[gnu::always_inline]] static inline F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    [[gnu::always_inline]] static inline F div(F a, F b) { return _mm256_div_ps(a, b); }
    // Ordered comparisons, false where either side is NaN, as the SSE2 ones.
    [[gnu::always_inline]] static inline F lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    [[gnu::always_inline]] static inline F le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    [[gnu::always_inline]] static inline F gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    [[gnu::always_inline]] static inline F ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    [[gnu::always_inline]] static inline F eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    [[gnu::always_inline]] static inline F band(F a, F b) { return _mm256_and_ps(a, b); }
    [[gnu::always_inline]] static inline F bxor(F a, F b) { return _mm256_xor_ps(a, b); }
    // mask ? a : b per lane, with the and/andnot/or of the SSE2 select.
    [[gnu::always_inline]] static inline F select(F mask, F a, F b) {
        return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
    }
    [[gnu::always_inline]] static inline int bits(F mask) { return _mm256_movemask_ps(mask); }
    // Unaligned loads and stores: the Windows stack does not keep 32-byte alignment.
    [[gnu::always_inline]] static inline F load(const float* p) { return _mm256_loadu_ps(p); }
    [[gnu::always_inline]] static inline void store(float* p, F a) { _mm256_storeu_ps(p, a); }
    [[gnu::always_inline]] static inline void store_int(int32_t* p, I a) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a);
    }
    [[gnu::always_inline]] static inline I truncate(F a) { return _mm256_cvttps_epi32(a); }
    [[gnu::always_inline]] static inline F to_float(I a) { return _mm256_cvtepi32_ps(a); }
    [[gnu::always_inline]] static inline I add_int(I a, I b) { return _mm256_add_epi32(a, b); }
    [[gnu::always_inline]] static inline I as_int(F a) { return _mm256_castps_si256(a); }
    // All ones in the lanes whose bit is set.
    [[gnu::always_inline]] static inline F mask_of(int lanes) {
        const I lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        I chosen = _mm256_and_si256(_mm256_set1_epi32(lanes), lane_bits);
        return _mm256_castsi256_ps(_mm256_cmpeq_epi32(chosen, lane_bits));
    }
};

}  // namespace

void march_eight_lanes(const PreparedRay* prepared, int count, const RunState& world, MarchResult* results) {
    march_lanes<AvxLanes>(prepared, count, world, results);
}

}  // namespace ray_march

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
