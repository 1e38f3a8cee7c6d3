#pragma once
// A point or direction in world space: y points up, x and z span the ground.
struct Vec3 {
    float x;
    float y;
    float z;
};
static_assert(sizeof(Vec3) == 12, "Vec3 is three packed 32-bit floats in the save file");
