/*
 * Computes sine by folding the angle into a quarter turn either side of zero for an odd
 * polynomial; cosine shifts into sine.
 */
#include "core/scalar_math.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInverseTwoPi = 0.15915494f;
}  // namespace

float fast_sin(float x) {
    if (x > kPi || x < -kPi) {
        // The remainder lies within one turn of zero, so one correction suffices: 4.0 becomes
        // -2.283, then folds to -0.858.
        x = x - truncate_toward_zero(x * kInverseTwoPi) * kTwoPi;
        if (x > kPi) x -= kTwoPi;
        if (x < -kPi) x += kTwoPi;
    }
    if (x > kHalfPi) x = kPi - x;
    if (x < -kHalfPi) x = -kPi - x;
    float q = x * x;
    return ((((q * 0.000002756f - 0.000198413f) * q + 0.008333333f) * q - 0.16666667f) * q + 1.0f) * x;
}

float fast_cos(float x) { return fast_sin(x + kHalfPi); }
