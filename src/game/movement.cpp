/*
 * Turns captured cursor offsets into view angles and held keys into a walk across the floor plane.
 * A move is built from the key axes, rotated by the yaw and cut into short pieces, and each piece
 * is tested against creature bodies, walkable floor and headroom before the position changes. Turn
 * the view before moving in a sub-step, since the walk direction comes from the current yaw.
 */
#include "game/movement.h"

#include "core/scalar_math.h"
#include "core/virtual_keys.h"
#include "platform/input_focus.h"
#include "world/world_queries.h"

namespace {

struct ProbeOffset {
    float x;
    float z;
};
// The centre, four points 0.2 m out along the axes and four on the diagonals.
constexpr ProbeOffset kHeadroomProbes[9] = {
    {0.0f, 0.0f},           {0.2f, 0.0f},          {-0.2f, 0.0f},
    {0.0f, 0.2f},           {0.0f, -0.2f},         {0.141422f, 0.141422f},
    {-0.141422f, 0.141422f}, {0.141422f, -0.141422f}, {-0.141422f, -0.141422f},
};

bool inside_creature_body(const RunState& run, float x, float z) {
    for (const Creature& creature : run.creatures) {
        if (!creature.active) continue;
        float radius = creature.level == kBossLevel ? kBossBodyRadius : kCreatureBodyRadius;
        float dx = x - creature.pos.x;
        float dz = z - creature.pos.z;
        // Strictly less, so a point exactly on the radius does not block.
        if (dx * dx + dz * dz < radius * radius) return true;
    }
    return false;
}

float lowest_headroom(const RunState& run, float x, float z) {
    float lowest = 10000.0f;
    for (const ProbeOffset& probe : kHeadroomProbes) {
        float room = headroom(run.world, x + probe.x, z + probe.z);
        if (room < lowest) lowest = room;
    }
    return lowest;
}

float key_axis(const uint8_t keys[256], uint32_t positive, uint32_t negative) {
    return static_cast<float>((keys[positive] ? 1 : 0) - (keys[negative] ? 1 : 0));
}

}  // namespace

void turn_view(Player& player, int32_t dx, int32_t dy) {
    player.yaw += static_cast<float>(dx) * kLookRadiansPerPixel;
    player.pitch -= static_cast<float>(dy) * kLookRadiansPerPixel;
    if (player.pitch > kMaxPitch) player.pitch = kMaxPitch;
    if (player.pitch < -kMaxPitch) player.pitch = -kMaxPitch;
    // A saved yaw can be anything; a NaN or an endless value must not loop forever.
    if (!(player.yaw >= -1.0e6f && player.yaw <= 1.0e6f)) player.yaw = 0.0f;
    while (player.yaw > kYawWrapBound) player.yaw -= kYawWrapStep;
    while (player.yaw < -kYawWrapBound) player.yaw += kYawWrapStep;
}

void mouse_look(Player& player) {
    int32_t dx = 0;
    int32_t dy = 0;
    if (take_look_offset(&dx, &dy)) turn_view(player, dx, dy);
}

bool can_stand_at(const RunState& run, float x, float z) {
    if (inside_creature_body(run, x, z)) return false;
    if (!walkable(world_view(run), x, z)) return false;
    float room = lowest_headroom(run, x, z);
    // The floor level stands on both sides, so the lowest probe must offer at least kEyeHeight
    // plus 0.15 m.
    return run.floor_level + room >= (run.floor_level + kEyeHeight) + kHeadroomAboveEye;
}

void move_player(RunState& run, Player& player, const uint8_t keys[256], float h) {
    float speed = keys[kVkShift] ? kRunSpeed : kWalkSpeed;
    float strafe = key_axis(keys, kVkD, kVkA);
    float forward = key_axis(keys, kVkW, kVkS);
    float length = fast_sqrt(strafe * strafe + forward * forward);
    // No keys, or opposite keys that cancel, give length 0; returning here keeps the next line
    // from dividing by zero.
    if (length < kMinKeyDirection) return;
    // Dividing by the length keeps diagonals at the same speed: W with D gives about 1.414, so
    // each axis gets about 0.707 of the step.
    float k = speed * h / length;
    float ks = k * strafe;
    float kf = k * forward;
    float sy = fast_sin(player.yaw);
    float cy = fast_cos(player.yaw);
    float dx = sy * kf + cy * ks;
    float dz = cy * kf - sy * ks;
    float step = fast_sqrt(dx * dx + dz * dz);
    // Only a broken sub-step length or a yaw no longer finite (a crafted save) gets here.
    if (!(step >= 0.0f && step <= kMaxMovePiece * 64.0f)) return;
    // Running for 0.04 s covers 0.24 m; 0.24 / 0.15 truncates to 1, so two pieces of 0.12 m are
    // tested.
    int pieces = 1 + static_cast<int>(truncate_toward_zero(step / kMaxMovePiece));
    dx /= static_cast<float>(pieces);
    dz /= static_cast<float>(pieces);
    for (int piece = 0; piece < pieces; ++piece) {
        stream_world(run.world, player.pos.x, player.pos.z, run.view_radius);
        // Each axis is tested alone, so when one is blocked the player still slides along the
        // other; z is tested from the x just reached.
        if (can_stand_at(run, player.pos.x + dx, player.pos.z)) player.pos.x += dx;
        if (can_stand_at(run, player.pos.x, player.pos.z + dz)) player.pos.z += dz;
    }
    player.pos.y = run.floor_level + kEyeHeight;
}
