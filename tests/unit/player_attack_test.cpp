/*
 * Swings the player's sword at creatures placed on open ground and checks the damage, limbs,
 * debris, coins and timers left in RunState. Each test builds its own ground, places creatures,
 * and where the roll matters sets creature_rng so that the next draw is known. One call to swing
 * then does the work, and the test reads the outcome from its return value and from the run. The
 * last test checks the upgrade values and prices that the damage figures rest on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/scalar_math.h"
#include "creature_arena.h"
#include "creatures/player_attack.h"
#include "creatures/pose.h"
#include "creatures/upgrades.h"
#include "world/random.h"

namespace {

using namespace arena;

// A creature_rng state whose next draw is (critical) or is not below the crit chance.
Rng rng_for(bool critical, uint32_t chance) {
    for (Rng seed = 1;; ++seed) {
        Rng probe = seed;
        if ((next_random(probe) % 100 < chance) == critical) return seed;
    }
}

// Returns the slot of the creature hit plus one, or 0 when nothing was hit, so slot 0 can be told
// from a miss.
uint32_t swing(RunState& run, const Player& player) { return player_attack(run, world_view(run), player, 0.0f); }

// The player at the origin looking along +z at eye height, level.
const Player kLooking = player_at(0.0f, 0.0f);

TEST(PlayerAttack, DamageWithUpgradesAndCriticalHits) {
    const struct {
        uint8_t damage_level;
        uint8_t crit_damage_level;
        bool critical;
        uint32_t dealt;
    } cases[] = {{0, 0, false, 2}, {0, 0, true, 4}, {3, 1, false, 5}, {3, 1, true, 12}};
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        // Index 0 is damage, 2 the critical chance and 3 the critical damage.
        run.upgrade_levels[0] = c.damage_level;
        run.upgrade_levels[3] = c.crit_damage_level;
        run.creature_rng = rng_for(c.critical, upgrade_value(run, 2));
        // Level 50 has hit points enough to outlast a hit of 12; a level 1 creature has 10 and
        // would die.
        creature_at(run, 0, 0.0f, 1.5f, 50);
        EXPECT_EQ(swing(run, kLooking), 1u);
        // last_hit holds the damage and the critical flag in one number.
        EXPECT_EQ(run.last_hit, c.dealt | (c.critical ? kCriticalBit : 0u));
        EXPECT_EQ(run.creatures[0].hp, creature_max_hp(50) - c.dealt);
        EXPECT_EQ(run.last_attack_result, c.critical ? 2 : 1);
        EXPECT_EQ(run.attack_cooldown, kAttackCooldown);
        EXPECT_EQ(run.hit_number_timer, kHitNumberTime);
        EXPECT_EQ(run.creatures[0].hit_flash, kHitFlashTime);
    }
}

TEST(PlayerAttack, CritChanceIsFivePercentPlusThreePerLevel) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    EXPECT_EQ(upgrade_value(run, 2), 5u);
    run.upgrade_levels[2] = 4;
    // 5 + 4 * 3 = 17.
    EXPECT_EQ(upgrade_value(run, 2), 17u);
    run.creature_rng = rng_for(true, 17);
    creature_at(run, 0, 0.0f, 1.5f, 50);
    swing(run, kLooking);
    EXPECT_EQ(run.last_attack_result, 2);
}

// A creature_rng state whose next draw leaves exactly this remainder out of 100.
Rng rng_rolling(uint32_t roll) {
    for (Rng seed = 1;; ++seed) {
        Rng probe = seed;
        if (next_random(probe) % 100 == roll) return seed;
    }
}

// The roll out of 100 is critical below the chance and not at it: 5 % is rolls 0 to 4.
TEST(PlayerAttack, CriticalBelowTheChanceNotAtIt) {
    const struct {
        uint8_t crit_level;  // chance 5 + 3 per level
        uint32_t roll;
        bool critical;
    } cases[] = {{0, 0, true}, {0, 4, true}, {0, 5, false}, {0, 99, false}, {4, 16, true}, {4, 17, false}};
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        run.upgrade_levels[2] = c.crit_level;
        run.creature_rng = rng_rolling(c.roll);
        creature_at(run, 0, 0.0f, 1.5f, 50);
        EXPECT_EQ(swing(run, kLooking), 1u);
        EXPECT_EQ(run.last_attack_result, c.critical ? 2 : 1) << "level " << int(c.crit_level) << " roll " << c.roll;
    }
}

TEST(PlayerAttack, LimbsFallAtTwoThirdsOneThirdAndDeath) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    run.creature_rng = rng_for(false, 5);
    creature_at(run, 0, 0.0f, 1.5f, 1);  // 10 hit points, 2 per hit
    const struct {
        uint16_t hp;
        uint32_t mask;
        // With 10 hit points the limits are 6.67 and 3.33. The hit to 6 crosses the first and
        // drops three limbs, the hit to 4 crosses none, and the hit to 2 brings the total to
        // seven. Death sheds the rest, 21 in all. The second mask includes the limbs of the first,
        // and the debris counts are running totals.
        int debris;
    } after_each_hit[] = {
        {8, kWholeLimbMask, 0},
        {6, kWholeLimbMask & ~kFirstKnockOffMask, 3},
        {4, kWholeLimbMask & ~kFirstKnockOffMask, 3},
        {2, kWholeLimbMask & ~kSecondKnockOffMask, 7},
        {0, 0u, 21},
    };
    Pose pose;
    // Taken before the first hit, while the creature still has all its limbs, to compare with the
    // debris later.
    compute_pose(run.creatures[0], pose);
    for (const auto& expected : after_each_hit) {
        // Each swing starts the cooldown, which would refuse the next one. The random state is set
        // again too, since a critical hit would take 4 points and skip a row.
        run.attack_cooldown = 0.0f;
        run.creature_rng = rng_for(false, 5);
        // Later rows build on this hit, so a miss ends the test.
        ASSERT_EQ(swing(run, kLooking), 1u);
        EXPECT_EQ(run.creatures[0].hp, expected.hp);
        EXPECT_EQ(run.creatures[0].limb_mask, expected.mask);
        int active = 0;
        for (const Debris& d : run.debris) active += d.active;
        EXPECT_EQ(active, expected.debris) << "at " << expected.hp;
    }
    // The pieces left in the knock-off order from the pose's limbs, flying up.
    for (int i = 0; i < kLimbCount; ++i) {
        const Debris& d = run.debris[i];
        EXPECT_EQ(std::memcmp(&d.limb, &pose.limbs[kKnockOffOrder[i]], sizeof(Limb)), 0) << i;
        EXPECT_GE(d.velocity.y, 1.4f);
        EXPECT_LE(d.velocity.y, 3.1f);
        EXPECT_EQ(d.age, 0.0f);
    }
    EXPECT_EQ(run.creatures[0].active, 0);
    EXPECT_EQ(run.kills, 1u);
}

TEST(PlayerAttack, ReachConeAndSight) {
    const struct {
        const char* name;
        float x;
        float z;
        uint8_t level;
        bool hit;
    } cases[] = {
        // The target point is 1.25 above the feet, 0.4 below the eye.
        {"2.3 away", 0.0f, 2.2646f, 1, true},
        {"2.4 away", 0.0f, 2.3661f, 1, false},
        {"boss 3.35 away", 0.0f, 3.3260f, kBossLevel, true},
        {"boss 3.45 away", 0.0f, 3.4267f, kBossLevel, false},
        {"beside the player", 1.5f, 0.0f, 1, false},
        {"50 degrees off", 1.5f * 0.766f, 1.5f * 0.643f, 1, true},
        {"behind", 0.0f, -1.5f, 1, false},
        {"behind a wall", 0.0f, 2.0f, 1, false},
    };
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        // The wall crosses the line of sight at z 0.9 to 1.1. The creature at z 2 is about 2.04
        // from the eye and straight ahead, so sight alone decides this case.
        if (std::strcmp(c.name, "behind a wall") == 0) wall(run, -1.0f, 1.0f, 0.9f, 1.1f);
        creature_at(run, c.level == kBossLevel ? kBossSlot : 0, c.x, c.z, c.level);
        EXPECT_EQ(swing(run, kLooking) != 0, c.hit) << c.name;
        EXPECT_EQ(run.attack_cooldown, kAttackCooldown) << c.name;  // hit or miss, the sword is used
    }
}

TEST(PlayerAttack, NearestWinsAndTheLowerSlotOnATie) {
    const struct {
        float z_slot2;
        float z_slot5;
        uint32_t hit;
    } cases[] = {{1.8f, 1.2f, 6}, {1.2f, 1.8f, 3}, {1.5f, 1.5f, 3}};
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        creature_at(run, 5, 0.0f, c.z_slot5, 1);
        creature_at(run, 2, 0.0f, c.z_slot2, 1);
        EXPECT_EQ(swing(run, kLooking), c.hit);
    }
}

TEST(PlayerAttack, NoSwingWhileCoolingDownDeadOrEscaped) {
    const struct {
        const char* name;
        float cooldown;
        uint8_t health;
        uint8_t escaped;
    } cases[] = {{"cooling down", 0.01f, 100, 0}, {"dead", 0.0f, 0, 0}, {"escaped", 0.0f, 100, 1}};
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        creature_at(run, 0, 0.0f, 1.5f, 1);
        run.attack_cooldown = c.cooldown;
        run.health = c.health;
        run.escaped = c.escaped;
        // Set to a hit beforehand, so a refused swing that cleared the result would show up in the
        // comparison.
        run.last_attack_result = 1;
        static RunState before;
        // Copies the bytes, padding included, because the check below compares bytes. Plain
        // assignment need not carry padding over.
        std::memcpy(static_cast<void*>(&before), &run, sizeof run);
        EXPECT_EQ(swing(run, kLooking), 0u) << c.name;
        EXPECT_EQ(std::memcmp(&before, &run, sizeof run), 0) << c.name;
    }
}

TEST(PlayerAttack, KnockedOffLimbReplacesTheOldestDebris) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    // With all slots taken, each new limb has to displace one. Slots 17 and 40 are the oldest; the
    // third limb then meets a tie at age 1 and takes the lowest slot, 0.
    for (int i = 0; i < kDebrisSlots; ++i) {
        run.debris[i].active = 1;
        run.debris[i].age = 1.0f;
    }
    run.debris[17].age = 3.0f;
    run.debris[40].age = 3.0f;
    Creature& c = creature_at(run, 0, 0.0f, 1.5f, 1);
    c.hp = 8;  // the next normal hit takes it to 6: three limbs
    run.creature_rng = rng_for(false, 5);
    swing(run, kLooking);
    EXPECT_EQ(run.debris[17].age, 0.0f);  // the earliest of the two oldest, then the next oldest
    EXPECT_EQ(run.debris[40].age, 0.0f);
    int fresh = 0;
    // Exactly three slots may be renewed, so no other debris is lost.
    for (const Debris& d : run.debris) fresh += d.age == 0.0f;
    EXPECT_EQ(fresh, 3);
    EXPECT_EQ(run.debris[0].age, 0.0f);
}

TEST(PlayerAttack, KillDropsCoinsOnACircleOrTheCentre) {
    const struct {
        const char* name;
        uint8_t level;
        int coins;
        uint8_t value;
        bool wall_east;
    } cases[] = {{"level 1", 1, 1, 2, false}, {"level 25", 25, 2, 4, false}, {"level 101", 101, 6, 12, false},
                 {"level 101 by a wall", 101, 6, 12, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
        if (c.wall_east) wall(run, 0.5f, 3.0f, -3.0f, 6.0f);
        Creature& creature = creature_at(run, 0, 0.0f, 1.5f, c.level, 0.3f);
        // An ordinary hit of 2 is then enough to kill at any level.
        creature.hp = 1;
        run.pickups[0] = {5.0f, 0.35f, 5.0f, 2.0f, 1, 2, {0, 0}};  // an older coin keeps its slot
        run.kills = 4;
        run.creature_rng = rng_for(false, 5);
        swing(run, kLooking);
        EXPECT_EQ(run.kills, 5u);
        int on_circle = 0;
        int at_centre = 0;
        // Slot 0 is taken by the older coin, so the new ones must fill the slots from 1 upwards,
        // and the slot after the last of them must stay empty.
        for (int slot = 1; slot <= c.coins; ++slot) {
            const Pickup& coin = run.pickups[slot];
            EXPECT_EQ(coin.present, 1);
            EXPECT_EQ(coin.value, c.value);
            EXPECT_EQ(coin.age, 0.0f);
            EXPECT_FLOAT_EQ(coin.y, 0.35f);
            float r = fast_sqrt(distance_sq(coin.x, coin.z, 0.0f, 1.5f));
            if (r < 1e-4f) ++at_centre;
            if (r > 0.2599f && r < 0.2601f) ++on_circle;
        }
        EXPECT_EQ(run.pickups[c.coins + 1].present, 0);
        EXPECT_EQ(run.pickups[0].age, 2.0f);
        if (c.coins == 1) {
            EXPECT_EQ(at_centre, 1);
        } else if (c.wall_east) {
            EXPECT_GT(at_centre, 0);
            EXPECT_EQ(at_centre + on_circle, c.coins);
        } else {
            EXPECT_EQ(on_circle, c.coins);
        }
    }
}

TEST(PlayerAttack, CoinsReplaceTheOldestWhenAllSlotsAreTaken) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    // Fills all slots but the last, which is left out here and in the count below. The x of 9
    // marks the old coins.
    for (int slot = 0; slot < kPickupSlots - 1; ++slot) run.pickups[slot] = {9.0f, 0.35f, 9.0f, 1.0f, 1, 2, {0, 0}};
    run.pickups[30].age = 5.0f;
    run.pickups[31].age = 4.0f;
    Creature& creature = creature_at(run, 0, 0.0f, 1.5f, 25);  // two coins
    creature.hp = 1;
    swing(run, kLooking);
    // The two oldest give way; the two coins of one kill do not replace each other.
    for (int slot : {30, 31}) {
        const Pickup& coin = run.pickups[slot];
        EXPECT_EQ(coin.value, 4) << slot;
        EXPECT_EQ(coin.age, 0.0f) << slot;
        // A little more than the 0.26 circle, so both the circle and the centre pass.
        EXPECT_LE(distance_sq(coin.x, coin.z, 0.0f, 1.5f), 0.27f * 0.27f) << slot;
    }
    int kept = 0;
    for (int slot = 0; slot < kPickupSlots - 1; ++slot) kept += run.pickups[slot].x == 9.0f;
    // The loop covers kPickupSlots - 1 slots, and the two new coins take two of them.
    EXPECT_EQ(kept, kPickupSlots - 3);
}

TEST(PlayerAttack, BossLeavesThePrize) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 1100.0f, 0, 14.0f);
    Creature& boss = creature_at(run, kBossSlot, 1100.0f, 2.0f, kBossLevel);
    boss.hp = 1;
    // The boss answers to the same rule as the others: its slot plus one is returned.
    EXPECT_EQ(swing(run, player_at(1100.0f, 0.0f)), static_cast<uint32_t>(kBossSlot) + 1);
    EXPECT_EQ(boss.active, 0);
    // Death clears active but leaves the level in the slot.
    EXPECT_EQ(boss.level, kBossLevel);
    // The prize has a slot of its own and lies where the boss stood. Its value is 0, and no
    // ordinary coin is dropped beside it.
    const Pickup& prize = run.pickups[kPrizeSlot];
    EXPECT_EQ(prize.present, 1);
    EXPECT_EQ(prize.value, 0);
    EXPECT_EQ(prize.x, 1100.0f);
    EXPECT_EQ(prize.z, 2.0f);
    EXPECT_EQ(run.pickups[0].present, 0);
}

TEST(PlayerAttack, UnsoundSavedCreatureIsNotHit) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    Creature& c = creature_at(run, 0, 0.0f, 1.5f, 1);
    // The place and the single hit point would make this an easy kill; the NaN yaw alone must keep
    // the creature from being hit.
    c.yaw = std::numeric_limits<float>::quiet_NaN();
    c.hp = 1;
    EXPECT_EQ(swing(run, kLooking), 0u);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(run.debris[0].active, 0);  // no limb with NaN points flies off
}

TEST(Upgrades, ValuesAndPrices) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    // The values without upgrades, in index order. There are four upgrades, so index 4 gives 0 for
    // value and price alike.
    const uint32_t level_zero[] = {2, 100, 5, 200};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(upgrade_value(run, i), level_zero[i]);
    EXPECT_EQ(upgrade_value(run, 4), 0u);
    // Each price is 1.5 times the one before, with halves rounded up: 9 gives 13.5, so 14, and 14
    // gives 21. The rounded price is the base of the next.
    const uint32_t damage_prices[] = {4, 6, 9, 14, 21, 32, 48, 72, 108, 162, 243, 365, 548, 822, 1233, 1850, 2775, 4163, 6245, 9368};
    for (uint8_t level = 0; level < 20; ++level) {
        run.upgrade_levels[0] = level;
        run.upgrade_levels[1] = level;
        EXPECT_EQ(upgrade_price(run, 0), damage_prices[level]);
        // Upgrade 1 runs one step ahead on the same scale, from 6 up to 9368 * 1.5 = 14052.
        EXPECT_EQ(upgrade_price(run, 1), level < 19 ? damage_prices[level + 1] : 14052u);
    }
    // Level 20 is the top, where the price becomes 0. The value there is 200 + 20 * 50 = 1200.
    run.upgrade_levels[3] = 20;
    EXPECT_EQ(upgrade_price(run, 3), 0u);
    EXPECT_EQ(upgrade_value(run, 3), 1200u);
    EXPECT_EQ(upgrade_price(run, 4), 0u);
}

}  // namespace
