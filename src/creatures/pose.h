#pragma once
#include "core/creature.h"
#include "core/limb.h"

// The skeleton of a creature in world coordinates, computed on demand and never stored.
// A value filled by compute_pose for its caller (the renderer or the attack); limb i is
// attached while bit i of the creature's limb_mask is set.
struct Pose {
    Limb limbs[kLimbCount];
};

// Limb indices of the skeleton.
constexpr int kSkullLimb = 0;
constexpr int kSpineLimb = 1;
constexpr int kPelvisLimb = 2;
constexpr int kLeftRibLimbs = 3;    // 3, 4, 5 from the top
constexpr int kRightRibLimbs = 6;   // 6, 7, 8
constexpr int kLeftArmLimbs = 9;    // upper arm, forearm, hand
constexpr int kRightArmLimbs = 12;  // 12, 13, 14: the arm that strikes
constexpr int kLeftLegLimbs = 15;   // thigh, shin, foot
constexpr int kRightLegLimbs = 18;  // 18, 19, 20: the boss stomps with it

constexpr float kBossScale = 6.0f;
constexpr float kWalkSwing = 0.11f;
// attack_timer starts at kAttackDuration and counts down; the arm rises until
// kStrikeSwingStart, swings fast until kStrikeBlowTime (where the blow lands), then returns.
constexpr float kAttackDuration = 1.4f;
constexpr float kStrikeSwingStart = 1.0f;
constexpr float kStrikeBlowTime = 0.8f;

// One arm or leg row in the creature's frame, right side (x is mirrored for the left):
// the walk swing is added to z of p0 / p1 times its sign (+1, -1 or 0).
struct LimbRow {
    Vec3 p0;
    Vec3 p1;
    float radius;
    float swing_sign_p0;
    float swing_sign_p1;
    uint8_t kind;
};
constexpr int kArmRows = 3;
constexpr int kLegRows = 3;
extern const LimbRow kArmLegRows[kArmRows + kLegRows];

// Fills all 21 limbs of the creature's pose (whatever its limb_mask says) from pos, yaw,
// walk_phase, attack_timer and level: the walk swing, the right arm's strike, the boss's
// stomp, the boss's size, then the yaw and the position. Reads only the creature.
void compute_pose(const Creature& creature, Pose& pose);

// The strike angle of the right arm about the shoulder, in radians, for attack_timer b > 0:
// rising to 2.4, the fast swing down to -1.3 at the blow, and back to 0.
float strike_angle(float attack_timer);
