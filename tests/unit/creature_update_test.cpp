/*
 * Runs the creature step on small arranged scenes and checks what one or a few steps of 0.04 s
 * change: blows, chasing, turning, coins, the prize, timers, spawning and flying debris. A scene
 * is set directly in the run, step() passes it to update_creatures, and the same run is read back,
 * so references into its tables stay good across steps. Distances and timers are chosen just to
 * either side of a limit. The last test fills most of the run with pseudo-random bytes and asks
 * only that numbers stay finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/scalar_math.h"
#include "creature_arena.h"
#include "creatures/creature_update.h"
#include "creatures/player_attack.h"
#include "creatures/pose.h"

namespace {

using namespace arena;

constexpr float kDt = 0.04f;

void step(RunState& run, const Player& player, float dt = kDt) {
    update_creatures(run, world_view(run), player, 0.0f, dt);
}

// Up to 101 the rows fit 4 + (level - 1) / 4 in whole numbers: level 4 gives 4, 5 gives 5, 101
// gives 29. The boss's 40 stands apart, and level 0 hits like level 1.
TEST(CreatureUpdate, BlowDamageByLevel) {
    const struct {
        uint8_t level;
        uint32_t damage;
    } cases[] = {{1, 4}, {4, 4}, {5, 5}, {101, 29}, {102, 40}, {0, 4}};
    for (const auto& c : cases) EXPECT_EQ(creature_blow_damage(c.level), c.damage) << int(c.level);
}

TEST(CreatureUpdate, BlowLandsWhenTheStrikePassesItsLowPointWithThePlayerInReach) {
    // The attack timer counts down by 0.04 a step: 0.82 becomes 0.78 and passes the low point,
    // 0.86 becomes 0.82 and does not yet. A level 1 blow takes 4, and health 3 stops at 0 instead
    // of wrapping round.
    const struct {
        const char* name;
        float distance;
        float timer;
        uint8_t health;
        uint8_t health_after;
    } cases[] = {
        {"in reach", 1.5f, 0.82f, 100, 96},
        {"timer not yet through", 1.5f, 0.86f, 100, 100},
        {"stepped away", 2.0f, 0.82f, 100, 100},
        {"fatal", 1.5f, 0.82f, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        run.health = c.health;
        run.attack_cooldown = 0.3f;
        run.last_attack_result = 1;
        creature_at(run, 0, 0.0f, c.distance, 1, 3.14159f).attack_timer = c.timer;
        // This creature comes after the striker in slot order and is too far off to see the
        // player, so its wander timer shows whether the step went on past the blow.
        Creature& later = creature_at(run, 1, 8.0f, 8.0f, 1);
        float later_timer = later.wander_timer;
        // Less than one step, so a step that runs to its end must reset this timer.
        run.spawn_timer = 0.01f;
        step(run, player_at(0, 0));
        EXPECT_EQ(run.health, c.health_after);
        EXPECT_EQ(run.hurt_timer, c.health_after != c.health ? kHurtTime : 0.0f);
        if (c.health_after == 0) {  // the step ends at once
            EXPECT_EQ(run.attack_cooldown, 0.0f);
            EXPECT_EQ(run.last_attack_result, 0);
            EXPECT_EQ(run.creatures[1].wander_timer, later_timer);
            EXPECT_EQ(run.spawn_timer, 0.01f);
        } else {
            EXPECT_NE(run.creatures[1].wander_timer, later_timer);
            EXPECT_EQ(run.spawn_timer, kSpawnInterval);
        }
    }
}

TEST(CreatureUpdate, ReachStartsTheAttackAndASeenPlayerIsChased) {
    // An attack starts at 1.65 but not at 1.75. The player is chased at 0.55 per second from 6.9,
    // while at 7.1 the creature only wanders, at 0.32. In one step that is 0.022 or 0.0128.
    const struct {
        float distance;
        float attack_timer;
        float moved;
    } cases[] = {{1.65f, kAttackDuration, 0.0f}, {1.75f, 0.0f, 0.55f * kDt}, {6.9f, 0.0f, 0.55f * kDt}, {7.1f, 0.0f, 0.32f * kDt}};
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        creature_at(run, 0, 0.0f, c.distance, 1, 3.14159265f);  // facing the player
        step(run, player_at(0, 0));
        const Creature& after = run.creatures[0];
        EXPECT_EQ(after.attack_timer, c.attack_timer) << c.distance;
        EXPECT_NEAR(c.distance - after.pos.z, c.moved, 1e-5f) << c.distance;
    }
}

TEST(CreatureUpdate, HitFlashStopsWalkingButNotTheAttack) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    Creature& chaser = creature_at(run, 0, 0.0f, 3.0f, 1, 3.14159265f);
    // At distance 3 this creature would otherwise chase. The one below is within reach, and its
    // flash must not keep the attack from starting.
    chaser.hit_flash = 0.16f;
    Creature& striker = creature_at(run, 1, 1.5f, 0.0f, 1, -1.5707963f);
    striker.hit_flash = 0.16f;
    step(run, player_at(0, 0));
    EXPECT_EQ(run.creatures[0].pos.z, 3.0f);
    EXPECT_NEAR(run.creatures[0].hit_flash, 0.12f, 1e-6f);
    EXPECT_EQ(run.creatures[1].attack_timer, kAttackDuration);
}

TEST(CreatureUpdate, CreatureTurnsTowardsThePlayerAtMostThreeRadiansPerSecond) {
    // The forward direction is (sin yaw, cos yaw), so a player at +x asks for a growing yaw. One
    // step allows 3 * 0.04 = 0.12. A player straight behind is noticed too, and the turn then goes
    // the positive way.
    const struct {
        float x;
        float z;
        float yaw_change;
    } cases[] = {{3.0f, 0.0f, 3.0f * kDt * 1.0f}, {-3.0f, 0.0f, -3.0f * kDt}, {0.0f, -3.0f, 3.0f * kDt}};
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        creature_at(run, 0, 0.0f, 0.0f, 1, 0.0f);  // facing +z
        step(run, player_at(c.x, c.z));
        EXPECT_NEAR(run.creatures[0].yaw, c.yaw_change, 1e-4f) << c.x << " " << c.z;
    }
}

TEST(CreatureUpdate, BossSeesFarWalksFastAndRestsAfterItsBlow) {
    // The boss fits only beyond the last ring.
    constexpr float kX = 1100.0f;
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, kX, 0, 14.0f);
    const Player player = player_at(kX, 0);
    Creature& boss = creature_at(run, kBossSlot, kX, 24.0f, kBossLevel, 3.14159265f);
    step(run, player);
    // Twice the 0.55 of an ordinary creature, from a distance more than three times its sight.
    EXPECT_NEAR(24.0f - boss.pos.z, 1.1f * kDt, 1e-5f);

    boss.pos = {kX, 0.0f, 25.3f};  // beyond its sight: wandering at twice 0.32
    boss.yaw = 3.14159265f;
    step(run, player);
    EXPECT_NEAR(25.3f - boss.pos.z, 0.64f * kDt, 1e-5f);

    boss.pos = {kX, 0.0f, 2.9f};
    // At 2.9, out of an ordinary creature's reach, the blow still lands: 100 - 40 = 60. The timer
    // then turns negative and counts up to 0 as a rest in which the boss neither walks nor
    // strikes.
    boss.attack_timer = 0.82f;
    step(run, player);
    EXPECT_EQ(run.health, 60);
    EXPECT_EQ(boss.attack_timer, kBossRecovery);
    int resting_steps = 0;
    // The bound of 100 ends the loop even if the timer never rises. Rounding in the repeated
    // additions of 0.04 may cost one step more than 60.
    while (boss.attack_timer < 0.0f && resting_steps < 100) {
        step(run, player);
        ++resting_steps;
        EXPECT_EQ(boss.pos.z, 2.9f);
    }
    EXPECT_GE(resting_steps, 60);  // 2.4 s of 0.04 s steps
    EXPECT_LE(resting_steps, 61);
    step(run, player);
    EXPECT_EQ(boss.attack_timer, kAttackDuration);  // rested: a new attack begins
    EXPECT_EQ(run.health, 60);
}

TEST(CreatureUpdate, CoinsAreCollectedOnlyWhenOldEnoughNearAndReachable) {
    // The coin is worth 5. The age limit falls between the starting ages 0.20 and 0.22, and the
    // reach between 0.5 and 0.86. An eye at 2.4 instead of 1.65 means the player stands 0.75
    // higher. At 27.1 an ordinary pickup is dropped, but the one in the prize slot must stay or
    // the run could not be won.
    const struct {
        const char* name;
        float age;
        float distance;
        float eye;
        int slot;
        bool collected;
        bool present_after;
    } cases[] = {
        {"fresh", 0.2f, 0.5f, kEye, 3, false, true},
        {"old enough", 0.22f, 0.5f, kEye, 3, true, false},
        {"too far", 1.0f, 0.86f, kEye, 3, false, true},
        {"raised place", 1.0f, 0.5f, 2.4f, 3, false, true},
        {"dropped far away", 1.0f, 27.1f, kEye, 3, false, false},
        {"prize far away", 1.0f, 27.1f, kEye, kPrizeSlot, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        run.coins = 10;
        Pickup& coin = run.pickups[c.slot];
        coin = {c.distance, 0.35f, 0.0f, c.age, 1, 5, {0, 0}};
        Player player = player_at(0, 0);
        player.pos.y = c.eye;
        step(run, player);
        EXPECT_EQ(run.coins, c.collected ? 15u : 10u);
        EXPECT_EQ(coin.present, c.present_after ? 1 : 0);
    }
}

TEST(CreatureUpdate, ThePrizeWinsTheRunAndEndsTheStep) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    run.pickups[kPrizeSlot] = {0.3f, 0.35f, 0.0f, 1.0f, 1, 0, {0, 0}};
    run.attack_cooldown = 0.3f;
    run.spawn_timer = 0.01f;
    step(run, player_at(0, 0));
    // The prize's own value is 0 here, so the 600 does not come from the pickup. The cleared
    // cooldown and the untouched spawn timer show the early end, as after a fatal blow.
    EXPECT_EQ(run.coins, 600u);
    EXPECT_EQ(run.escaped, 1);
    EXPECT_EQ(run.attack_cooldown, 0.0f);
    EXPECT_EQ(run.spawn_timer, 0.01f);
}

TEST(CreatureUpdate, CoinBehindAWallStaysOnTheFloor) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    wall(run, 0.4f, 0.6f, -2.0f, 2.0f);  // one row of solid samples
    // Old enough, and nearer than the 0.86 that is too far; the solid samples at x = 0.5 lie
    // between the coin and the player.
    run.pickups[0] = {0.83f, 0.35f, 0.0f, 1.0f, 1, 5, {0, 0}};
    step(run, player_at(0, 0));
    EXPECT_EQ(run.pickups[0].present, 1);
}

TEST(CreatureUpdate, SpawnTimerCrossingMakesOneAttempt) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    run.spawn_timer = 0.05f;
    Rng before = run.creature_rng;
    step(run, player_at(0, 0));
    EXPECT_NEAR(run.spawn_timer, 0.01f, 1e-6f);
    EXPECT_EQ(run.creature_rng, before);
    step(run, player_at(0, 0));
    // The timer restarts at the full interval; the 0.03 it went below zero is not carried over.
    EXPECT_EQ(run.spawn_timer, kSpawnInterval);
    EXPECT_NE(run.creature_rng, before);
}

TEST(CreatureUpdate, ZeroTimeChangesNothing) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    // Each value here is at or near a point where a step of any length would act: a blow about to
    // land, timers at 0, a coin in reach.
    creature_at(run, 0, 0.0f, 1.5f, 1).attack_timer = 0.81f;
    creature_at(run, 1, 5.0f, 5.0f, 1).wander_timer = 0.0f;
    run.debris[0].active = 1;
    run.debris[0].limb.p1 = {0.1f, 1.0f, 0.0f};
    run.pickups[0] = {0.1f, 0.35f, 0.0f, 1.0f, 1, 5, {0, 0}};
    run.spawn_timer = 0.0f;
    run.attack_cooldown = 0.2f;
    // Static because a RunState is too large for a stack. The comparison is byte by byte, so a
    // write to any field shows up.
    static RunState before;
    std::memcpy(static_cast<void*>(&before), &run, sizeof run);
    step(run, player_at(0, 0), 0.0f);
    EXPECT_EQ(std::memcmp(&before, &run, sizeof run), 0);
}

TEST(CreatureUpdate, SwordCoolsDownFasterWithAttackSpeed) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    run.upgrade_levels[1] = 5;  // 150 %
    run.attack_cooldown = 0.34f;
    run.hit_number_timer = 0.03f;
    step(run, player_at(0, 0));
    // 1.5 * 0.04 = 0.06 is taken off, leaving 0.28. The number timer stops at 0 instead of going
    // to -0.01.
    EXPECT_NEAR(run.attack_cooldown, 0.34f - 1.5f * kDt, 1e-6f);
    EXPECT_EQ(run.hit_number_timer, 0.0f);
}

TEST(CreatureUpdate, UnsoundSavedCreatureIsRemoved) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    // Only 3 away, so distance cannot be what removes it: the yaw alone must.
    creature_at(run, 0, 0.0f, 3.0f, 1).yaw = std::numeric_limits<float>::quiet_NaN();
    creature_at(run, 1, std::numeric_limits<float>::infinity(), 3.0f, 1);
    step(run, player_at(0, 0));
    EXPECT_EQ(run.creatures[0].active, 0);
    EXPECT_EQ(run.creatures[1].active, 0);
}

// A limb 0.2 long lying along x, with its midpoint at centre and its age at 0.
Debris flying(Vec3 centre, Vec3 velocity, float spin) {
    Debris d{};
    d.limb.p0 = {centre.x - 0.1f, centre.y, centre.z};
    d.limb.p1 = {centre.x + 0.1f, centre.y, centre.z};
    d.limb.radius = 0.04f;
    d.velocity = velocity;
    d.spin = spin;
    d.active = 1;
    return d;
}

TEST(StepDebris, BouncesOffTheFloorAndVanishesWhenOld) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    // Falling at 2.64 before this step's gravity (3 after it) just above the floor.
    Debris d = flying({0.0f, 0.07f, 0.0f}, {1.0f, -2.64f, 0.5f}, 2.0f);
    // The fall of 3 * 0.04 = 0.12 takes the centre from 0.07 to below the floor. The piece is set
    // 0.02 above it, a fifth of the speed comes back upwards, and sideways speed and spin keep
    // 0.7. The sideways move of 0.04 still uses the speed from before the bounce.
    step_debris(d, world_view(run), 0.0f, kDt);
    EXPECT_NEAR(d.velocity.y, 0.6f, 1e-5f);
    EXPECT_NEAR(d.velocity.x, 0.7f, 1e-6f);
    EXPECT_NEAR(d.velocity.z, 0.35f, 1e-6f);
    EXPECT_NEAR(d.spin, 1.4f, 1e-6f);
    float bottom = (d.limb.p0.y < d.limb.p1.y ? d.limb.p0.y : d.limb.p1.y) - d.limb.radius;
    EXPECT_NEAR(bottom, 0.02f, 1e-5f);
    EXPECT_NEAR((d.limb.p0.x + d.limb.p1.x) / 2, 0.04f, 1e-5f);

    d.age = 4.47f;
    step_debris(d, world_view(run), 0.0f, kDt);
    EXPECT_EQ(d.active, 0);
}

TEST(StepDebris, WallsTurnItBackAndTheCeilingStopsIt) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    wall(run, 1.0f, 3.0f, -3.0f, 3.0f);
    Debris d = flying({0.6f, 1.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.0f);
    step_debris(d, world_view(run), 0.0f, kDt);
    // The blocked move is not made at all: the piece stays at 0.6 and goes back with a quarter of
    // its speed.
    EXPECT_NEAR(d.velocity.x, -1.0f, 1e-6f);
    EXPECT_NEAR((d.limb.p0.x + d.limb.p1.x) / 2, 0.6f, 1e-6f);

    Debris up = flying({-2.0f, 4.9f, 0.0f}, {0.0f, 5.0f, 0.0f}, 0.0f);
    step_debris(up, world_view(run), 0.0f, kDt);
    EXPECT_LT(up.velocity.y, 0.0f);
    EXPECT_LE(up.limb.p0.y + up.limb.radius, 5.0f - 0.02f + 1e-5f);
}

TEST(CreatureUpdate, FarDebrisIsDropped) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    run.debris[0] = flying({27.5f, 1.0f, 0.0f}, {0, 0, 0}, 0);
    run.debris[1] = flying({20.0f, 1.0f, 0.0f}, {0, 0, 0}, 0);
    step(run, player_at(0, 0));
    EXPECT_EQ(run.debris[0].active, 0);
    EXPECT_EQ(run.debris[1].active, 1);
}

}  // namespace

namespace {

// A saved RunState may hold any bytes that pass the checksum: the creature step and the
// sword must stay sound on them, and leave no creature that could never be updated.
TEST(CreatureUpdate, AnyBytesInTheLevelKeepTheStepSound) {
    // A fixed, nonzero seed: the same bytes come on each run, so a failing round can be repeated,
    // and this shift-and-xor generator would stay at 0 for ever if started there.
    uint32_t state = 0x9E3779B9u;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&run);
        for (size_t i = 0; i < offsetof(RunState, view_radius); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = static_cast<unsigned char>(state >> 24);
        }
        // Random values here could mean a dead player or a finished run.
        run.escaped = 0;
        run.health = 100;
        // A few creatures placed sensibly too, so that the steps meet both kinds.
        creature_at(run, 0, 0.0f, 1.5f, static_cast<uint8_t>(round * 7));
        // The level above is cut to 8 bits: rounds 0 to 36 give 0 to 252, and round 37 gives 259 -
        // 256 = 3. So levels beyond 102 are met as well.
        creature_at(run, kBossSlot, 3.0f, 3.0f, kBossLevel);
        const Player player = player_at(0.0f, 0.0f);
        for (int i = 0; i < 10; ++i) {
            // Cleared each time, so that no cooldown holds the sword back.
            run.attack_cooldown = 0.0f;
            player_attack(run, world_view(run), player, 0.0f);
            update_creatures(run, world_view(run), player, 0.0f, 0.04f);
        }
        for (const Creature& c : run.creatures) {
            // An inactive slot may keep its random bytes, NaN included; only what is still in play
            // must be finite.
            if (!c.active) continue;
            EXPECT_TRUE(std::isfinite(c.pos.x) && std::isfinite(c.pos.z) && std::isfinite(c.yaw));
        }
        for (const Debris& d : run.debris) {
            if (!d.active) continue;
            EXPECT_TRUE(std::isfinite(d.limb.p0.x) && std::isfinite(d.limb.p0.y));
        }
        EXPECT_TRUE(std::isfinite(run.attack_cooldown) && run.attack_cooldown >= 0.0f);
        EXPECT_TRUE(std::isfinite(run.spawn_timer));
    }
}

}  // namespace
