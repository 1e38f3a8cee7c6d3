#pragma once
#include <cstddef>
#include <cstdint>

// What one view ray saw: a colour (floats, nominally 0..255) and the identifier of the
// surface it met. Cell shading compares identifiers for equality only.
struct RaySample {
    float r;
    float g;
    float b;
    int32_t surface;
};
static_assert(sizeof(RaySample) == 16);
static_assert(offsetof(RaySample, g) == 4 && offsetof(RaySample, b) == 8 && offsetof(RaySample, surface) == 12);

// One of a cell's fifteen colour samples; the same four values as a ray's result.
using CellSample = RaySample;

constexpr int32_t kSurfaceNone = 0;
constexpr int32_t kSurfaceFloor = 2;
constexpr int32_t kSurfaceCeiling = 3;      // normal points steeply down
constexpr int32_t kSurfaceFacingMinusX = 16;
constexpr int32_t kSurfaceFacingPlusX = 17;
constexpr int32_t kSurfaceFacingMinusZ = 18;
constexpr int32_t kSurfaceFacingPlusZ = 19;  // also every wall point with no gradient
constexpr int32_t kSurfaceRingEven = 40;
constexpr int32_t kSurfaceRingOdd = 41;

// The colour of nothing: what a ray that meets no surface returns.
constexpr RaySample kVoidColour = {2.0f, 3.0f, 7.0f, kSurfaceNone};
