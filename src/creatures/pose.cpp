/*
 * Builds a creature's skeleton from a few formulas and a table of arm and leg rows. The limbs are
 * laid out in the creature's own frame at normal size, the strike and the stomp then move the
 * right arm and leg, and finally the points are scaled, turned by the yaw and moved to the
 * creature's position. That order matters, because strike and stomp work in unscaled local
 * coordinates. Nothing is kept between calls.
 */
#include "creatures/pose.h"

#include "core/scalar_math.h"

// Within an arm or leg, each row ends where the next begins, with the same swing sign at the
// shared point; both must be changed together or the joint comes apart. Shoulder and hip have sign
// 0 and stay put.
const LimbRow kArmLegRows[kArmRows + kLegRows] = {
    {{0.245f, 1.43f, 0.0f}, {0.39f, 1.12f, 0.0f}, 0.035f, 0.0f, -1.0f, kLimbBone},      // upper arm
    {{0.39f, 1.12f, 0.0f}, {0.34f, 0.88f, 0.05f}, 0.032f, -1.0f, -1.0f, kLimbBone},     // forearm
    {{0.34f, 0.88f, 0.05f}, {0.33f, 0.77f, 0.065f}, 0.043f, -1.0f, -1.0f, kLimbHand},   // hand
    {{0.16f, 0.87f, 0.0f}, {0.15f, 0.47f, 0.0f}, 0.044f, 0.0f, 1.0f, kLimbBone},        // thigh
    {{0.15f, 0.47f, 0.0f}, {0.16f, 0.105f, 0.0f}, 0.037f, 1.0f, -1.0f, kLimbBone},      // shin
    {{0.16f, 0.105f, 0.0f}, {0.16f, 0.055f, 0.18f}, 0.052f, -1.0f, -1.0f, kLimbFoot},   // foot
};

namespace {

constexpr int kRibsPerSide = 3;
constexpr float kStrikeRiseRate = 6.0f;
constexpr float kStrikeSwingRate = 18.5f;
constexpr float kStrikeLowAngle = -1.3f;
constexpr float kStompRate = 0.5f;

Limb make_limb(Vec3 p0, Vec3 p1, float radius, uint8_t kind) {
    Limb limb{};
    limb.p0 = p0;
    limb.p1 = p1;
    limb.radius = radius;
    limb.kind = kind;
    return limb;
}

// Runs from the spine outwards, down and forwards. Lower ribs are shorter: the top one starts at
// 1.34 and reaches 0.22 sideways, the third starts at 1.13 and reaches 0.17.
Limb rib(int j, float m) {
    float jf = static_cast<float>(j);
    float y = 1.34f - 0.105f * jf;
    return make_limb({0.0f, y, -0.025f}, {m * (0.22f - 0.025f * jf), y - 0.045f, 0.055f}, 0.028f, kLimbRib);
}

Limb swung_row(const LimbRow& row, float m, float w) {
    return make_limb({row.p0.x * m, row.p0.y, row.p0.z + row.swing_sign_p0 * w},
                     {row.p1.x * m, row.p1.y, row.p1.z + row.swing_sign_p1 * w}, row.radius, row.kind);
}

// Ribs, arm and leg of one side: m -1 left, +1 right; w the swing of that side.
void build_side(Pose& pose, float m, float w, int ribs, int arm, int leg) {
    for (int j = 0; j < kRibsPerSide; ++j) pose.limbs[ribs + j] = rib(j, m);
    for (int r = 0; r < kArmRows; ++r) pose.limbs[arm + r] = swung_row(kArmLegRows[r], m, w);
    for (int r = 0; r < kLegRows; ++r) pose.limbs[leg + r] = swung_row(kArmLegRows[kArmRows + r], m, w);
}

// Turns in the y-z plane and leaves x alone. A positive angle takes a hanging arm backwards and
// up, a negative one brings it to the front.
Vec3 turn_about_shoulder(Vec3 p, float ys, float zs, float c, float s) {
    float dy = p.y - ys;
    float dz = p.z - zs;
    return {p.x, dy * c + ys - dz * s, dy * s + zs + dz * c};
}

void apply_strike(Pose& pose, float attack_timer) {
    float e = strike_angle(attack_timer);
    float c = fast_cos(e);
    float s = fast_sin(e);
    // The shoulder is copied first because the loop rewrites the limb it belongs to.
    float ys = pose.limbs[kRightArmLimbs].p0.y;
    float zs = pose.limbs[kRightArmLimbs].p0.z;
    for (int i = kRightArmLimbs; i < kRightArmLimbs + kArmRows; ++i) {
        pose.limbs[i].p0 = turn_about_shoulder(pose.limbs[i].p0, ys, zs, c, s);
        pose.limbs[i].p1 = turn_about_shoulder(pose.limbs[i].p1, ys, zs, c, s);
    }
}

// The boss lifts its right leg during the wind-up and brings it down with the blow.
void apply_stomp(Pose& pose, float b) {
    // The lift grows from 0 to 0.2 at the swing start and is back at 0 at the blow. Below the blow
    // time it would turn negative, so the caller checks that. The knee gets half the lift, the hip
    // none.
    float u = b > kStrikeSwingStart ? (kAttackDuration - b) * kStompRate : (b - kStrikeBlowTime) * 2.0f * kStompRate;
    Limb* leg = &pose.limbs[kRightLegLimbs];
    leg[0].p1.y += u / 2.0f;
    leg[1].p0.y += u / 2.0f;
    leg[1].p1.y += u;
    leg[2].p0.y += u;
    leg[2].p1.y += u;
}

// Local +z maps to (sin yaw, cos yaw), the direction in which walk moves the creature, so it faces
// the way it goes.
Vec3 place_point(Vec3 p, const Creature& creature, float k, float c, float s) {
    return {creature.pos.x + k * (p.x * c + p.z * s), creature.pos.y + k * p.y,
            creature.pos.z + k * (p.z * c - p.x * s)};
}

}  // namespace

// The pieces join: at 1.0 both give 2.4 (0.4 * 6 and 0.2 * 18.5 - 1.3), at 0.8 both give -1.3.
// Changing one rate or time alone makes the arm jump.
float strike_angle(float b) {
    if (b > kStrikeSwingStart) return (kAttackDuration - b) * kStrikeRiseRate;
    if (b > kStrikeBlowTime) return (b - kStrikeBlowTime) * kStrikeSwingRate + kStrikeLowAngle;
    return kStrikeLowAngle * b / kStrikeBlowTime;
}

void compute_pose(const Creature& creature, Pose& pose) {
    float s = fast_sin(creature.walk_phase) * kWalkSwing;
    pose.limbs[kSkullLimb] = make_limb({0.0f, 1.57f, 0.0f}, {0.0f, 1.74f, 0.0f}, 0.14f, kLimbSkull);
    pose.limbs[kSpineLimb] = make_limb({0.0f, 0.87f, 0.0f}, {0.0f, 1.46f, 0.0f}, 0.042f, kLimbBone);
    pose.limbs[kPelvisLimb] = make_limb({-0.16f, 0.87f, 0.0f}, {0.16f, 0.87f, 0.0f}, 0.045f, kLimbBone);
    build_side(pose, -1.0f, s, kLeftRibLimbs, kLeftArmLimbs, kLeftLegLimbs);
    build_side(pose, 1.0f, -s, kRightRibLimbs, kRightArmLimbs, kRightLegLimbs);

    float b = creature.attack_timer;
    bool boss = creature.level == kBossLevel;
    // A negative timer, as in the boss's recovery, gets neither strike nor stomp, only the walk
    // swing.
    if (b > 0.0f) apply_strike(pose, b);
    if (boss && b > kStrikeBlowTime) apply_stomp(pose, b);

    float k = boss ? kBossScale : 1.0f;
    float c = fast_cos(creature.yaw);
    float sn = fast_sin(creature.yaw);
    for (Limb& limb : pose.limbs) {
        limb.radius *= k;
        limb.p0 = place_point(limb.p0, creature, k, c, sn);
        limb.p1 = place_point(limb.p1, creature, k, c, sn);
    }
}
