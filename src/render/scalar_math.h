#pragma once
#include <cstdint>

// The game's own sine, cosine and square root. Every caller uses these, never the C
// library, so that all builds agree to the last bit. Pure; safe from any thread.
float fast_sin(float x);
float fast_cos(float x);
float fast_sqrt(float x);

// Float rounding helpers that stay exact and defined for any input (huge values are
// already integral, NaN is passed through), without a library call.
float truncate_toward_zero(float x);
float floor_float(float x);

// floor(x) as an integer, saturated to the int32 range (NaN gives 0).
int32_t floor_to_int(float x);
