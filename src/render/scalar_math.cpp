/*
 * Builds sine, cosine, square root and rounding from basic float arithmetic; fast_cos goes through
 * fast_sin, which wraps large angles with truncate_toward_zero.
 */
#include "render/scalar_math.h"

#include <bit>

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInverseTwoPi = 0.15915494f;
// Floats at or above 2^23 in magnitude have no fractional bits.
constexpr float kIntegralMagnitude = 8388608.0f;
}  // namespace

float truncate_toward_zero(float x) {
    // Negated so that NaN also returns here, before the int cast it would make undefined.
    if (!(x > -kIntegralMagnitude && x < kIntegralMagnitude)) return x;
    return static_cast<float>(static_cast<int32_t>(x));
}

float floor_float(float x) {
    float t = truncate_toward_zero(x);
    return t > x ? t - 1.0f : t;
}

int32_t floor_to_int(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    float f = floor_float(x);
    return static_cast<int32_t>(f);
}

float fast_sin(float x) {
    if (x > kPi || x < -kPi) {
        x = x - truncate_toward_zero(x * kInverseTwoPi) * kTwoPi;
        // Truncation can leave nearly a full turn: 4 stays 4 above and becomes about -2.28 here.
        if (x > kPi) x -= kTwoPi;
        if (x < -kPi) x += kTwoPi;
    }
    // Reflection keeps the sine: 2 becomes about 1.14.
    if (x > kHalfPi) x = kPi - x;
    if (x < -kHalfPi) x = -kPi - x;
    float q = x * x;
    return ((((q * 0.000002756f - 0.000198413f) * q + 0.008333333f) * q - 0.16666667f) * q + 1.0f) * x;
}

float fast_cos(float x) { return fast_sin(x + kHalfPi); }

float fast_sqrt(float x) {
    if (x <= 0.0f) return 0.0f;
    // Bit-level guess at 1/sqrt(x), sharpened by three Newton steps; the final product with x
    // gives the root.
    float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32_t>(x) >> 1));
    for (int step = 0; step < 3; ++step) y = (1.5f - (y * (0.5f * x)) * y) * y;
    return y * x;
}
