#pragma once
#include <cstddef>
#include <cstdint>

#include "core/vec3.h"

// One capsule of a skeleton in world coordinates; also the body of a flying Debris.
struct Limb {
    Vec3 p0;
    Vec3 p1;
    float radius;
    uint8_t kind;  // kLimbBone .. kLimbFoot
    uint8_t spare[3];
};

enum LimbKind : uint8_t { kLimbBone = 0, kLimbSkull = 1, kLimbRib = 2, kLimbHand = 3, kLimbFoot = 4 };
constexpr int kLimbCount = 21;

static_assert(sizeof(Limb) == 32);
static_assert(offsetof(Limb, p0) == 0 && offsetof(Limb, p1) == 12);
static_assert(offsetof(Limb, radius) == 24 && offsetof(Limb, kind) == 28);
