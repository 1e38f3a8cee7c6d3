/*
 * Checks how compute_pose turns a creature's position, yaw, walk phase, attack timer and level
 * into limb end points, radii and kinds. Apart from the direct checks of strike_angle, a test
 * builds a creature with standing, poses it through pose_of and compares the result with fixed
 * numbers or with a rest pose whose attack timer is 0. Limbs are addressed by index, so reordering
 * them breaks the literal numbers used here.
 */
#include <gtest/gtest.h>

#include "creatures/pose.h"

namespace {

constexpr float kNear = 1e-5f;

// Creature{} value-initialises the fields the arguments do not cover, so two creatures differ only
// in what a test passes here.
Creature standing(Vec3 pos, float yaw, float walk_phase, float attack_timer, uint8_t level) {
    Creature creature{};
    creature.pos = pos;
    creature.yaw = yaw;
    creature.walk_phase = walk_phase;
    creature.attack_timer = attack_timer;
    creature.level = level;
    creature.limb_mask = kWholeLimbMask;
    creature.active = 1;
    return creature;
}

Pose pose_of(const Creature& creature) {
    Pose pose{};
    compute_pose(creature, pose);
    return pose;
}

void expect_point(Vec3 actual, Vec3 expected, float tolerance = kNear) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Pose, AtRestIsMirrorSymmetricWithTheTableDepths) {
    Pose pose = pose_of(standing({0, 0, 0}, 0, 0, 0, 1));
    const int left_right[][2] = {{3, 6}, {4, 7}, {5, 8}, {9, 12}, {10, 13}, {11, 14}, {15, 18}, {16, 19}, {17, 20}};
    for (const auto& pair : left_right) {
        SCOPED_TRACE(pair[0]);
        const Limb& left = pose.limbs[pair[0]];
        const Limb& right = pose.limbs[pair[1]];
        expect_point(left.p0, {-right.p0.x, right.p0.y, right.p0.z});
        expect_point(left.p1, {-right.p1.x, right.p1.y, right.p1.z});
        EXPECT_EQ(left.radius, right.radius);
        EXPECT_EQ(left.kind, right.kind);
    }
    // The mirror check only ties left to right; this pins the right side to the table and so fixes
    // the left arm and leg too. Arm rows come first: row kArmRows is the first leg row and lands
    // on limb kRightLegLimbs.
    for (int row = 0; row < kArmRows + kLegRows; ++row) {
        int limb = row < kArmRows ? kRightArmLimbs + row : kRightLegLimbs + row - kArmRows;
        SCOPED_TRACE(limb);
        expect_point(pose.limbs[limb].p0, kArmLegRows[row].p0);
        expect_point(pose.limbs[limb].p1, kArmLegRows[row].p1);
    }
    EXPECT_EQ(pose.limbs[kSkullLimb].kind, kLimbSkull);
    EXPECT_EQ(pose.limbs[4].kind, kLimbRib);
    EXPECT_EQ(pose.limbs[11].kind, kLimbHand);
    EXPECT_EQ(pose.limbs[20].kind, kLimbFoot);
}

TEST(Pose, PlacementMovesTurnsAndScales) {
    struct Case {
        const char* name;
        Creature creature;
        int limb;
        Vec3 p0;
        Vec3 p1;
        float radius;
    };
    // Scale applies before the position is added: the boss's skull starts at 1 + 6 * 1.57 = 10.42,
    // not at 6 * (1 + 1.57). The radius grows too, 6 * 0.14 = 0.84.
    const Case cases[] = {
        {"skull at pos", standing({10, 0, 20}, 0, 0, 0, 5), kSkullLimb, {10, 1.57f, 20}, {10, 1.74f, 20}, 0.14f},
        // Facing +x: the toe's frame z of 0.18 points along +x, its x of 0.16 (right) along -z.
        {"yaw pi/2", standing({1, 2, 3}, 1.5707964f, 0, 0, 5), 20, {1.0f, 2.105f, 3 - 0.16f},
         {1.18f, 2.055f, 3 - 0.16f}, 0.052f},
        {"boss six times", standing({0, 1, 0}, 0, 0, 0, kBossLevel), kSkullLimb, {0, 1 + 9.42f, 0},
         {0, 1 + 10.44f, 0}, 0.84f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pose pose = pose_of(c.creature);
        expect_point(pose.limbs[c.limb].p0, c.p0, 1e-4f);
        expect_point(pose.limbs[c.limb].p1, c.p1, 1e-4f);
        EXPECT_NEAR(pose.limbs[c.limb].radius, c.radius, 1e-6f);
    }
}

TEST(Pose, WalkSwingMovesElbowsAndKneesOppositely) {
    Pose pose = pose_of(standing({0, 0, 0}, 0, 1.5707964f, 0, 1));
    EXPECT_NEAR(pose.limbs[9].p1.z, -0.11f, kNear);   // left elbow back
    EXPECT_NEAR(pose.limbs[15].p1.z, 0.11f, kNear);   // left knee forward
    EXPECT_NEAR(pose.limbs[12].p1.z, 0.11f, kNear);   // right elbow mirrored
    EXPECT_NEAR(pose.limbs[18].p1.z, -0.11f, kNear);  // right knee mirrored
    // The toe swings against its own knee: from 0.18 at rest it goes back to 0.07 while the left
    // knee goes forward.
    EXPECT_NEAR(pose.limbs[17].p1.z, 0.18f - 0.11f, kNear);
}

TEST(Pose, StrikeAngleIsContinuousAtItsPhaseChanges) {
    EXPECT_NEAR(strike_angle(1.4f), 0.0f, kNear);
    EXPECT_NEAR(strike_angle(1.0f), 2.4f, kNear);
    EXPECT_NEAR(strike_angle(1.0001f), 2.4f, 1e-3f);
    EXPECT_NEAR(strike_angle(0.8f), -1.3f, kNear);
    // Between 0.8 and 1.0 the angle changes by 3.7 rad, on average 18.5 per unit, so a step of
    // 0.0001 moves it by roughly 0.002 and needs the wider tolerance.
    EXPECT_NEAR(strike_angle(0.8001f), -1.3f, 1e-2f);
    EXPECT_NEAR(strike_angle(0.0001f), 0.0f, 1e-3f);
}

TEST(Pose, StrikeTurnsOnlyTheRightArmAboutItsShoulder) {
    Pose rest = pose_of(standing({0, 0, 0}, 0, 0, 0, 1));
    Pose swing = pose_of(standing({0, 0, 0}, 0, 0, 1.0f, 1));
    for (int i = 0; i < kLimbCount; ++i) {
        SCOPED_TRACE(i);
        bool right_arm = i >= kRightArmLimbs && i < kRightArmLimbs + kArmRows;
        if (!right_arm) {
            expect_point(swing.limbs[i].p0, rest.limbs[i].p0);
            expect_point(swing.limbs[i].p1, rest.limbs[i].p1);
        }
    }
    // The shoulder stays; the elbow, 0.31 below it at rest, is raised back over it (2.4 rad).
    expect_point(swing.limbs[12].p0, rest.limbs[12].p0);
    const Vec3 elbow = swing.limbs[12].p1;
    EXPECT_GT(elbow.y, 1.43f);
    EXPECT_LT(elbow.z, 0.0f);
    float dy = elbow.y - 1.43f;
    float dz = elbow.z;
    // Turning keeps the upper arm's length, so the squared distance stays 0.0961. At 2.4 rad the
    // elbow is about 0.31 * 0.737 = 0.23 above the shoulder and 0.31 * 0.675 = 0.21 behind it.
    EXPECT_NEAR(dy * dy + dz * dz, 0.31f * 0.31f, 1e-4f);
}

TEST(Pose, BossStompsOnlyWhileWindingUpAndNotWhileRecovering) {
    struct Case {
        float attack_timer;
        float foot_raise;  // in the boss's own frame, before the six-fold scale
    };
    const Case cases[] = {{1.2f, 0.1f}, {1.0f, 0.2f}, {0.9f, 0.1f}, {0.8f, 0.0f}, {-1.0f, 0.0f}};
    Pose rest = pose_of(standing({0, 0, 0}, 0, 0, 0, kBossLevel));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack_timer);
        Pose pose = pose_of(standing({0, 0, 0}, 0, 0, c.attack_timer, kBossLevel));
        // At timer 1.0 the foot rises 6 * 0.2 = 1.2 and the start of limb 19 half of that, 0.6.
        EXPECT_NEAR(pose.limbs[20].p1.y - rest.limbs[20].p1.y, 6 * c.foot_raise, 1e-4f);
        EXPECT_NEAR(pose.limbs[19].p0.y - rest.limbs[19].p0.y, 3 * c.foot_raise, 1e-4f);
        EXPECT_NEAR(pose.limbs[17].p1.y, rest.limbs[17].p1.y, 1e-6f);  // the left foot stays down
    }
    Pose recovering = pose_of(standing({0, 0, 0}, 0, 0, -1.0f, kBossLevel));
    for (int i = kRightArmLimbs; i < kRightArmLimbs + kArmRows; ++i) {
        expect_point(recovering.limbs[i].p1, rest.limbs[i].p1);
    }
    // An ordinary creature's leg never stomps.
    Pose skeleton_rest = pose_of(standing({0, 0, 0}, 0, 0, 0, 7));
    // Timer 1.0 gives the boss the highest raise in the table above, so a stomp that ignored the
    // level would show here.
    Pose skeleton = pose_of(standing({0, 0, 0}, 0, 0, 1.0f, 7));
    expect_point(skeleton.limbs[20].p1, skeleton_rest.limbs[20].p1);
}

}  // namespace
