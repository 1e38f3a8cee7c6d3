/*
 * Checks how creatures enter and leave a run's table: hit points and level, the rules for a spawn
 * point, the filling of free slots, the single boss and removal by distance. The tests that need a
 * world build flat open ground in a run of their own, put creatures or walls on it, call the
 * function and read the slots back. The run's random generator is shared state too, so some tests
 * advance a copy by the draws they expect and compare.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/scalar_math.h"
#include "creature_arena.h"
#include "creatures/creature_table.h"
#include "creatures/creature_update.h"
#include "world/random.h"

namespace {

using namespace arena;

// Levels outside 1 to 102, here 0, 103 and 255, fall back to the 10 points of level 1.
TEST(CreatureTable, MaxHitPointsByLevel) {
    const struct {
        uint8_t level;
        uint32_t hp;
    } cases[] = {{1, 10}, {2, 11}, {33, 74}, {100, 415}, {101, 422}, {102, 2000}, {0, 10}, {103, 10}, {255, 10}};
    for (const auto& c : cases) EXPECT_EQ(creature_max_hp(c.level), c.hp) << "level " << int(c.level);
}

// Distance is measured from (0, 3.5), ten units to a level: z = 13.4 is 9.9 away and gives 1, z =
// 13.6 is 10.1 away and gives 2. At 1000 and at 5000 the answer is 101. A place 20 from a living
// boss gives 101 instead of 3, one 26 away keeps its 3.
TEST(CreatureTable, LevelGrowsWithDistanceAndIsHighestNearALivingBoss) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    const struct {
        float x;
        float z;
        bool boss_alive;
        int level;
    } cases[] = {
        {0.0f, 3.5f, false, 1},    {0.0f, 13.4f, false, 1},   {0.0f, 13.6f, false, 2},
        {999.9f, 3.5f, false, 100}, {1000.0f, 3.5f, false, 101}, {0.0f, 5003.5f, false, 101},
        {20.0f, 3.5f, true, 101},   {26.0f, 3.5f, true, 3},      {20.0f, 3.5f, false, 3},
    };
    for (const auto& c : cases) {
        Creature& boss = creature_at(run, kBossSlot, 0.0f, 3.5f, kBossLevel);
        boss.active = c.boss_alive ? 1 : 0;  // a dead boss keeps its level and place
        EXPECT_EQ(creature_level_at(run, c.x, c.z), c.level) << c.x << " " << c.z << " boss " << c.boss_alive;
    }
}

TEST(CreatureTable, PlacedCreatureIsWholeAndDrawsTwice) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    // A copy moved on by two draws: one more or fewer in place_creature would shift every later
    // random choice of the run.
    Rng expected = run.creature_rng;
    next_random(expected);
    next_random(expected);
    place_creature(run, 4, 1.0f, 2.0f, 0.5f, 0.25f, 33);
    const Creature& c = run.creatures[4];
    EXPECT_EQ(run.creature_rng, expected);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.level, 33);
    EXPECT_EQ(c.hp, 74);
    EXPECT_EQ(c.limb_mask, kWholeLimbMask);
    EXPECT_EQ(c.pos.x, 1.0f);
    EXPECT_EQ(c.pos.y, 0.5f);
    EXPECT_EQ(c.pos.z, 2.0f);
    EXPECT_GE(c.walk_phase, 0.0f);
    EXPECT_LE(c.walk_phase, 6.2832f);
    EXPECT_GE(c.wander_timer, 1.0f);
    EXPECT_LE(c.wander_timer, 3.0f);
}

TEST(CreatureTable, SpawnPointRules) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    wall(run, -2.0f, 2.0f, 10.0f, 11.0f);
    const Player player = player_at(0.0f, 0.0f);  // looking along +z
    // The refused points next to these two lie behind the player, who faces +z, so they fail for
    // being too close and not for being in view. The spacing limit lies between 3.4 and 3.6.
    creature_at(run, 3, 0.0f, -10.0f, 1);
    creature_at(run, kBossSlot, -10.0f, 0.0f, kBossLevel);
    const struct {
        const char* name;
        float x;
        float z;
        bool allowed;
    } cases[] = {
        {"behind the player", 6.0f, -6.0f, true},
        {"in front, in view", 0.0f, 8.0f, false},
        {"in front, behind a wall", 0.0f, 14.0f, true},
        {"inside the wall", 0.0f, 10.5f, false},
        {"3.4 from a creature", 0.0f, -6.6f, false},
        {"3.6 from a creature", 0.0f, -6.4f, true},
        {"3.4 from the boss", -10.0f, -3.4f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spawn_point_allowed(run, world_view(run), player, c.x, c.z, 0.0f), c.allowed) << c.name;
    }
}

TEST(CreatureTable, SpawnFillsTheFirstFreeSlotOutOfSightFacingThePlayer) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    const Player player = player_at(0.0f, 0.0f);
    // Slot 0 is taken, so slot 1 is the first free one. About 42 from the player, this creature is
    // too far from the spawn ring of 4 to 22 to block a point.
    creature_at(run, 0, 30.0f, 30.0f, 1);
    int placed = 0;
    // One call may find no fitting point among its random tries, so up to 40 are made.
    for (int call = 0; call < 40 && placed == 0; ++call) placed = try_spawn_creature(run, world_view(run), player, 0.0f);
    ASSERT_EQ(placed, 1);
    const Creature& c = run.creatures[1];
    ASSERT_EQ(c.active, 1);
    float d2 = distance_sq(c.pos.x, c.pos.z, 0.0f, 0.0f);
    EXPECT_GE(d2, 15.99f);
    EXPECT_LE(d2, 484.01f);
    EXPECT_TRUE(hidden_from_player(world_view(run), player, c.pos.x, c.pos.z, 0.0f));
    // Its forward direction points at the player.
    float to_player = (fast_sin(c.yaw) * -c.pos.x + fast_cos(c.yaw) * -c.pos.z) / fast_sqrt(d2);
    EXPECT_GT(to_player, 0.999f);
}

TEST(CreatureTable, SpawnFailsWithoutDrawingWhenFullAndChangesOnlyTheGeneratorWhenNoPointFits) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 0, 0);
    const Player player = player_at(0.0f, 0.0f);
    for (int slot = 0; slot < kOrdinaryCreatureSlots; ++slot) creature_at(run, slot, 100.0f + slot, 0.0f, 1);
    Rng before = run.creature_rng;
    EXPECT_FALSE(try_spawn_creature(run, world_view(run), player, 0.0f));
    EXPECT_EQ(run.creature_rng, before);

    run.creatures[5].active = 0;
    for (Chunk& chunk : run.world.chunks) chunk.valid = 0;  // nothing streamed: solid everywhere
    static Creature table_before[kCreatureSlots];
    std::memcpy(table_before, run.creatures, sizeof table_before);
    EXPECT_FALSE(try_spawn_creature(run, world_view(run), player, 0.0f));
    EXPECT_EQ(std::memcmp(table_before, run.creatures, sizeof table_before), 0);
    Rng expected = before;
    // No point can fit, so every attempt is used up, and each costs two draws.
    for (int draw = 0; draw < 2 * kSpawnAttempts; ++draw) next_random(expected);
    EXPECT_EQ(run.creature_rng, expected);
}

TEST(CreatureTable, BossAppearsOncePerLevelBeyondTheLastRing) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 1002.0f, 3.5f, 14.0f);
    const WorldView world = world_view(run);
    try_spawn_boss(run, world, player_at(999.0f, 3.5f), 0.0f);
    EXPECT_EQ(run.creatures[kBossSlot].active, 0);

    const Player player = player_at(1002.0f, 3.5f, 1.0f);
    try_spawn_boss(run, world, player, 0.0f);
    const Creature& boss = run.creatures[kBossSlot];
    ASSERT_EQ(boss.active, 1);
    EXPECT_EQ(boss.level, kBossLevel);
    EXPECT_EQ(boss.hp, 2000);
    // 14 further along x than the player at 1002, not along the view, which has yaw 1. The boss's
    // yaw is the player's plus half a turn.
    EXPECT_NEAR(boss.pos.x, 1016.0f, 1e-3f);
    EXPECT_NEAR(boss.pos.z, 3.5f, 1e-4f);
    EXPECT_NEAR(boss.yaw, 1.0f + 3.14159298f, 1e-6f);

    run.creatures[kBossSlot].active = 0;  // killed
    // The dead boss keeps its level, and that mark holds a second one back until it is set to 0.
    try_spawn_boss(run, world, player, 0.0f);
    EXPECT_EQ(run.creatures[kBossSlot].active, 0);
    run.creatures[kBossSlot].level = 0;  // what a level restart leaves
    try_spawn_boss(run, world, player, 0.0f);
    EXPECT_EQ(run.creatures[kBossSlot].active, 1);
}

TEST(CreatureTable, BossWaitsForRoom) {
    TestGame fresh_game;
    RunState& run = open_ground_around(fresh_game.game.run, 1002.0f, 3.5f, 5.0f);  // too low for the boss
    try_spawn_boss(run, world_view(run), player_at(1002.0f, 3.5f), 0.0f);
    // A level still at 0 shows that the failed try left no mark, so a later call may place the
    // boss.
    EXPECT_EQ(run.creatures[kBossSlot].level, 0);
}

TEST(CreatureTable, FarCreaturesVanishButNotTheBoss) {
    const struct {
        int slot;
        uint8_t level;
        float distance;
        bool stays;
    } cases[] = {{0, 1, 25.4f, true}, {0, 1, 25.6f, false}, {kBossSlot, kBossLevel, 25.6f, true}};
    for (const auto& c : cases) {
        TestGame fresh_game;
        RunState& run = open_ground_around(fresh_game.game.run, 0, 0, 14.0f);
        creature_at(run, c.slot, c.distance, 0.0f, c.level);
        update_creatures(run, world_view(run), player_at(0.0f, 0.0f), 0.0f, 0.04f);
        EXPECT_EQ(run.creatures[c.slot].active, c.stays ? 1 : 0) << c.slot << " at " << c.distance;
    }
}

}  // namespace
