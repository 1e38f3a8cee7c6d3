#pragma once
#include <bit>
#include <cstdint>

// The game's own sine, cosine and square root. Every caller uses these, never the C
// library, so that all builds agree to the last bit. Pure; safe from any thread.
float fast_sin(float x);
float fast_cos(float x);

// Defined here so that the renderer's inner loops can inline them.
inline float fast_sqrt(float x) {
    if (x <= 0.0f) return 0.0f;
    float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32_t>(x) >> 1));
    for (int step = 0; step < 3; ++step) y = (1.5f - (y * (0.5f * x)) * y) * y;
    return y * x;
}

// Float rounding helpers that stay exact and defined for any input (huge values are
// already integral, NaN is passed through), without a library call.
inline float truncate_toward_zero(float x) {
    // Floats at or above 2^23 in magnitude have no fractional bits.
    constexpr float kIntegralMagnitude = 8388608.0f;
    if (!(x > -kIntegralMagnitude && x < kIntegralMagnitude)) return x;
    return static_cast<float>(static_cast<int32_t>(x));
}

inline float floor_float(float x) {
    float t = truncate_toward_zero(x);
    return t > x ? t - 1.0f : t;
}

// floor(x) as an integer, saturated to the int32 range (NaN gives 0).
inline int32_t floor_to_int(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(floor_float(x));
}
