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
    // x < y ? x : y and x > y ? x : y per lane, the second operand where either is NaN.
    [[gnu::always_inline]] static inline F lesser(F x, F y) { return _mm256_min_ps(x, y); }
    [[gnu::always_inline]] static inline F greater(F x, F y) { return _mm256_max_ps(x, y); }
    // Ordered comparisons, false where either side is NaN, as the SSE2 ones.
    [[gnu::always_inline]] static inline F lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    [[gnu::always_inline]] static inline F le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    [[gnu::always_inline]] static inline F gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    [[gnu::always_inline]] static inline F ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    [[gnu::always_inline]] static inline F eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    [[gnu::always_inline]] static inline F band(F a, F b) { return _mm256_and_ps(a, b); }
    [[gnu::always_inline]] static inline F bxor(F a, F b) { return _mm256_xor_ps(a, b); }
    // mask ? a : b per lane. Every mask is all ones or all zeros in each lane, so the blend
    // by the sign bit picks what the and/andnot/or of the SSE2 select picks.
    [[gnu::always_inline]] static inline F select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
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
    [[gnu::always_inline]] static inline I sub_int(I a, I b) { return _mm256_sub_epi32(a, b); }
    [[gnu::always_inline]] static inline I and_int(I a, I b) { return _mm256_and_si256(a, b); }
    [[gnu::always_inline]] static inline I or_int(I a, I b) { return _mm256_or_si256(a, b); }
    template <int kBits>
    [[gnu::always_inline]] static inline I shift_left(I a) { return _mm256_slli_epi32(a, kBits); }
    [[gnu::always_inline]] static inline I eq_int(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    [[gnu::always_inline]] static inline I set_int(int32_t value) { return _mm256_set1_epi32(value); }
    [[gnu::always_inline]] static inline F as_float(I a) { return _mm256_castsi256_ps(a); }
    [[gnu::always_inline]] static inline I load_int(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    [[gnu::always_inline]] static inline I as_int(F a) { return _mm256_castps_si256(a); }
    // The eight patches (one a lane) as eight vectors, one per field in FieldPatch order: an
    // 8 x 8 transpose of the rows, each patch being exactly one 32-byte row.
    [[gnu::always_inline]] static inline void load_patches(const FieldPatch* const* patches, F* fields) {
        auto row = [patches](int lane) { return _mm256_loadu_ps(reinterpret_cast<const float*>(patches[lane])); };
        F r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3), r4 = row(4), r5 = row(5), r6 = row(6), r7 = row(7);
        F p0 = _mm256_unpacklo_ps(r0, r1), p1 = _mm256_unpackhi_ps(r0, r1);
        F p2 = _mm256_unpacklo_ps(r2, r3), p3 = _mm256_unpackhi_ps(r2, r3);
        F p4 = _mm256_unpacklo_ps(r4, r5), p5 = _mm256_unpackhi_ps(r4, r5);
        F p6 = _mm256_unpacklo_ps(r6, r7), p7 = _mm256_unpackhi_ps(r6, r7);
        F q0 = _mm256_shuffle_ps(p0, p2, 0x44), q1 = _mm256_shuffle_ps(p0, p2, 0xEE);
        F q2 = _mm256_shuffle_ps(p1, p3, 0x44), q3 = _mm256_shuffle_ps(p1, p3, 0xEE);
        F q4 = _mm256_shuffle_ps(p4, p6, 0x44), q5 = _mm256_shuffle_ps(p4, p6, 0xEE);
        F q6 = _mm256_shuffle_ps(p5, p7, 0x44), q7 = _mm256_shuffle_ps(p5, p7, 0xEE);
        fields[0] = _mm256_permute2f128_ps(q0, q4, 0x20);
        fields[1] = _mm256_permute2f128_ps(q1, q5, 0x20);
        fields[2] = _mm256_permute2f128_ps(q2, q6, 0x20);
        fields[3] = _mm256_permute2f128_ps(q3, q7, 0x20);
        fields[4] = _mm256_permute2f128_ps(q0, q4, 0x31);
        fields[5] = _mm256_permute2f128_ps(q1, q5, 0x31);
        fields[6] = _mm256_permute2f128_ps(q2, q6, 0x31);
        fields[7] = _mm256_permute2f128_ps(q3, q7, 0x31);
    }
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
