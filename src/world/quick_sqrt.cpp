/*
 * Estimates 1/sqrt(x) from the float's bits, refines it, then multiplies by x.
 */
#include <bit>

#include "world/chunk_cache.h"

float quick_sqrt(float x) {
    if (x <= 0.0f) return 0.0f;
    float y = std::bit_cast<float>(0x5f375a86u - (std::bit_cast<uint32_t>(x) >> 1));
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y * x;
}
