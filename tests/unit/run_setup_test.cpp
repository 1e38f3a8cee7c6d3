#include <gtest/gtest.h>

#include <cstring>

#include "core/records.h"
#include "core/scalar_math.h"
#include "creatures/creature_table.h"
#include "game/progression.h"
#include "game/run_setup.h"
#include "world/chunk_cache.h"
#include "world/random.h"
#include "world/world_queries.h"
#include "test_game.h"

namespace {

constexpr float kStep = 0.04f;  // the game update's sub-step

RunState& dirty_run(Game& game) {
    RunState& run = game.run;
    std::memset(static_cast<void*>(&run), 0xA5, sizeof run);
    return run;
}

bool all_zero(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Stands the player at a point (keeping the pitch) with the world streamed around it.
void stand_at(RunState& run, Player& player, float x, float z, float yaw = 0.0f) {
    place_player(run, player, x, z, yaw, player.pitch);
}

// Replaces the streamed world by open ground (openness 3, ceiling 5) over chunks
// cx0..cx1 x cz0..cz1, so that sight lines depend only on distance and facing.
void open_ground(RunState& run, int32_t cx0, int32_t cx1, int32_t cz0, int32_t cz1) {
    for (Chunk& chunk : run.world.chunks) chunk.valid = 0;
    for (int32_t cz = cz0; cz <= cz1; ++cz) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            Chunk& chunk = run.world.chunks[chunk_slot(cx, cz)];
            chunk.x = cx;
            chunk.z = cz;
            chunk.valid = 1;
            for (FieldSample& s : chunk.samples) s = {3.0f, 5.0f};
        }
    }
}

// A hunting player on open ground around (x, z), the anchor placed where the player stands.
void start_hunt_on_open_ground(RunState& run, Player& player, float x, float z) {
    new_game(run, player);
    int32_t cx = static_cast<int32_t>(x) >> 4;
    int32_t cz = static_cast<int32_t>(z) >> 4;
    open_ground(run, cx - 2, cx + 2, cz - 2, cz + 2);
    player.pos.x = x;
    player.pos.z = z;
    run.keys_active = 1;
    progression_step(run, player, kStep);
    ASSERT_FLOAT_EQ(run.key.x, x);
    ASSERT_FLOAT_EQ(run.key.z, z);
    ASSERT_FLOAT_EQ(run.key.y, 0.35f);
}

// Steps the progression (without streaming: the ground is hand-made) until a key appears.
bool key_appears_within(RunState& run, const Player& player, int steps) {
    for (int i = 0; i < steps; ++i) {
        progression_step(run, player, kStep);
        if (run.key.present) return true;
    }
    return false;
}

// The six spawn attempts of a level start: ordinary creatures of their distance's level from slot 0 on, out of
// sight 4 to 22 units from the player, spaced 3.5 apart, drawn from the level's seed.
void expect_level_start_creatures(const RunState& run, const Player& player) {
    WorldView world = world_view(run);
    int active = 0;
    for (int slot = 0; slot < kCreatureSlots; ++slot) {
        const Creature& c = run.creatures[slot];
        if (!c.active) continue;
        SCOPED_TRACE(slot);
        EXPECT_EQ(slot, active++);  // filled from the first free slot
        EXPECT_EQ(c.level, static_cast<int>(distance_from_start(c.pos.x, c.pos.z) / 10.0f) + 1);
        EXPECT_EQ(c.hp, creature_max_hp(c.level));
        EXPECT_EQ(c.limb_mask, kWholeLimbMask);
        EXPECT_EQ(c.pos.y, run.floor_level);
        float d2 = distance_sq(c.pos.x, c.pos.z, player.pos.x, player.pos.z);
        EXPECT_GE(d2, 15.9f);
        EXPECT_LE(d2, 484.1f);
        EXPECT_TRUE(hidden_from_player(world, player, c.pos.x, c.pos.z, run.floor_level));
        for (int other = 0; other < slot; ++other) {
            EXPECT_GE(distance_sq(c.pos.x, c.pos.z, run.creatures[other].pos.x, run.creatures[other].pos.z), 12.25f);
        }
    }
    EXPECT_GE(active, 1);
    EXPECT_LE(active, 6);
    EXPECT_TRUE(all_zero(&run.creatures[kBossSlot], sizeof(Creature)));
    // The generator starts at world_rng XOR the salt and has moved on by the attempts'
    // draws: two per attempt, two per placed creature, at most twelve attempts per call.
    Rng rng = run.world.world_rng ^ 0x4e87a2f1u;
    int draws = 0;
    while (rng != run.creature_rng && draws <= 6 * 26) {
        next_random(rng);
        ++draws;
    }
    EXPECT_EQ(rng, run.creature_rng);
    EXPECT_GE(draws, 4 * active);
}

}  // namespace

TEST(RingRadius, ByStage) {
    EXPECT_EQ(ring_radius_for_stage(0), 150.0f);
    EXPECT_EQ(ring_radius_for_stage(1), 500.0f);
    EXPECT_EQ(ring_radius_for_stage(2), 1000.0f);
    EXPECT_EQ(ring_radius_for_stage(3), 0.0f);
    EXPECT_EQ(ring_radius_for_stage(200), 0.0f);
}

TEST(NewGame, PutsThePlayerAtTheStartWithFreshRecords) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = dirty_run(game);
    Player& player = game.player;
    player = {{9.0f, 9.0f, 9.0f}, 1.0f, 1.0f};
    new_game(run, player);
    EXPECT_EQ(player.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(player.pos.y, 1.65f);
    EXPECT_EQ(player.pos.z, 3.5f);
    EXPECT_EQ(player.yaw, 0.0f);
    EXPECT_FLOAT_EQ(player.pitch, -0.18f);
    EXPECT_EQ(run.health, 100);
    EXPECT_EQ(run.coins, 0u);
    for (uint8_t level : run.upgrade_levels) EXPECT_EQ(level, 0);
    EXPECT_EQ(run.stage, 0);
    EXPECT_EQ(run.ring_radius, 150.0f);
    EXPECT_EQ(run.gate_opening, 0.0f);
    EXPECT_EQ(run.view_radius, 25u);
    EXPECT_EQ(run.floor_level, 0.0f);
    EXPECT_FLOAT_EQ(run.spawn_timer, 0.8f);
    EXPECT_EQ(run.key_rng, 0xd1b54a35u);
    EXPECT_EQ(run.world.world_seed, 104729u);
    EXPECT_EQ(run.world.generated_count, 20u);
    expect_level_start_creatures(run, player);
    // Everything else of the level is zero, reserved bytes included.
    EXPECT_TRUE(all_zero(run.debris, sizeof run.debris + sizeof run.pickups));
    EXPECT_EQ(run.kills, 0u);
    EXPECT_EQ(run.last_hit, 0u);
    EXPECT_EQ(run.attack_cooldown, 0.0f);
    EXPECT_EQ(run.hit_number_timer, 0.0f);
    EXPECT_EQ(run.hurt_timer, 0.0f);
    EXPECT_EQ(run.last_attack_result, 0);
    EXPECT_EQ(run.escaped, 0);
    EXPECT_EQ(run.reserved_6499, 0);
    EXPECT_TRUE(all_zero(&run.key, sizeof run.key));
    EXPECT_EQ(run.gate_timer, 0.0f);
    EXPECT_EQ(run.key_cooldown, 0.0f);
    EXPECT_TRUE(all_zero(run.reserved_581292, sizeof run.reserved_581292));
    EXPECT_EQ(run.keys_found, 0);
    EXPECT_EQ(run.keys_active, 0);
    EXPECT_EQ(run.reserved_581319, 0);
    // Every new game begins in the same maze.
    uint8_t first_cells[256];
    std::memcpy(first_cells, find_chunk(run.world, 1, 0)->cells, sizeof first_cells);
    uint32_t first_rng = run.world.world_rng;
    new_game(run, player);
    EXPECT_EQ(run.world.world_rng, first_rng);
    EXPECT_EQ(std::memcmp(first_cells, find_chunk(run.world, 1, 0)->cells, sizeof first_cells), 0);
}

TEST(ResetLevel, KeepsCoinsAndUpgradesAndMovesTheSeed) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    uint8_t first_cells[256];
    std::memcpy(first_cells, find_chunk(run.world, 1, 0)->cells, sizeof first_cells);
    run.coins = 77;
    const uint8_t upgrades[4] = {1, 2, 3, 20};
    std::memcpy(run.upgrade_levels, upgrades, 4);
    run.stage = 2;
    run.keys_found = 1;
    run.health = 0;
    run.kills = 9;
    run.view_radius = 30;
    run.pickups[5].present = 1;
    stand_at(run, player, 40.0f, 40.0f, 1.0f);
    uint32_t rng_before_reset = run.world.world_rng;  // moved on with every chunk generated

    reset_level(run, player);
    EXPECT_EQ(run.coins, 77u);
    EXPECT_EQ(std::memcmp(run.upgrade_levels, upgrades, 4), 0);
    EXPECT_EQ(run.stage, 0);
    EXPECT_EQ(run.keys_found, 0);
    EXPECT_EQ(run.health, 100);
    EXPECT_EQ(run.kills, 0u);
    EXPECT_EQ(run.pickups[5].present, 0);
    EXPECT_EQ(run.view_radius, 30u);
    EXPECT_EQ(run.ring_radius, 150.0f);
    EXPECT_EQ(player.pos.x, 0.0f);
    EXPECT_EQ(player.pos.z, 3.5f);
    EXPECT_EQ(player.yaw, 0.0f);
    EXPECT_EQ(run.world.world_seed, rng_before_reset);
    EXPECT_NE(run.world.world_seed, 104729u);
    EXPECT_EQ(run.world.window_x0, -3);  // r = 35 now
    expect_level_start_creatures(run, player);
    EXPECT_NE(std::memcmp(first_cells, find_chunk(run.world, 1, 0)->cells, sizeof first_cells), 0) << "a new maze";
    // The start pocket is the same in every level.
    const Chunk* start = find_chunk(run.world, 0, 0);
    EXPECT_EQ(start->cells[3 * 16 + 0], 3);
    EXPECT_EQ(start->cells[2 * 16 + 0], 0);
    EXPECT_EQ(start->cells[3 * 16 + 1], 0);
}

TEST(ResetLevel, ZeroGeneratorStartsTheFirstMaze) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    uint32_t first_rng = run.world.world_rng;
    run.world.world_rng = 0;
    reset_level(run, player);
    EXPECT_EQ(run.world.world_seed, 104729u);
    EXPECT_EQ(run.world.world_rng, first_rng);
}

// The hunt begins when the player stands within 2.5 m of the ring and can see it. The
// sight line runs along the z axis through the ring's doorway there.
TEST(AtRingGate, WithinTwoAndAHalfMetresOfTheRing) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    struct Case {
        float distance;
        float gate_opening;
        bool expected;
    };
    const Case cases[] = {
        {147.6f, 0.0f, true},    // 2.4 m inside
        {147.0f, 0.0f, false},   // 3 m inside
        {152.4f, 18.0f, true},   // 2.4 m outside, the gate raised
        {153.0f, 18.0f, false},  // 3 m outside
        {152.4f, 0.0f, false},   // outside a closed gate the barrier hides the ring
        {100.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        stand_at(run, player, 0.0f, 3.5f + c.distance, 3.1415927f);
        run.gate_opening = c.gate_opening;
        EXPECT_EQ(at_ring_gate(run, player), c.expected) << "distance " << c.distance;
    }
    run.ring_radius = 0.0f;
    stand_at(run, player, 0.0f, 3.5f + 147.6f);
    run.ring_radius = 0.0f;
    EXPECT_FALSE(at_ring_gate(run, player));
}

TEST(Progression, HuntStartsAtTheRingAndPlacesTheAnchor) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    stand_at(run, player, 0.0f, 3.5f + 147.0f);
    for (int i = 0; i < 10; ++i) progression_step(run, player, kStep);
    EXPECT_EQ(run.keys_active, 0);
    stand_at(run, player, 0.0f, 3.5f + 147.6f);
    progression_step(run, player, kStep);
    EXPECT_EQ(run.keys_active, 1);
    EXPECT_EQ(run.key.x, player.pos.x);
    EXPECT_EQ(run.key.z, player.pos.z);
    EXPECT_FLOAT_EQ(run.key.y, 0.35f);
    EXPECT_EQ(run.key.present, 0);
}

TEST(Progression, NothingHappensWhileDeadOrForZeroTime) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    stand_at(run, player, 0.0f, 3.5f + 147.6f);
    run.health = 0;
    progression_step(run, player, kStep);
    EXPECT_EQ(run.keys_active, 0);
    run.health = 100;
    progression_step(run, player, 0.0f);
    EXPECT_EQ(run.keys_active, 0);
}

TEST(Progression, KeysSpawnOnlyAtHiddenAnchorsBetweenOneAndAHalfAndSevenMetres) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    const float z = 60.0f;
    start_hunt_on_open_ground(run, player, 40.0f, z);

    // Standing on the anchor: never.
    EXPECT_FALSE(key_appears_within(run, player, 400));
    // 3 m away, facing it on open ground: it stays visible, never.
    player.pos.z = z + 3.0f;
    player.yaw = 3.1415927f;
    EXPECT_FALSE(key_appears_within(run, player, 400));
    // 3 m away with the back to it: it appears, at the anchor.
    player.yaw = 0.0f;
    ASSERT_TRUE(hidden_from_player(world_view(run), player, run.key.x, run.key.z, 0.0f));
    EXPECT_TRUE(key_appears_within(run, player, 400));
    EXPECT_FLOAT_EQ(run.key.x, 40.0f);
    EXPECT_FLOAT_EQ(run.key.z, z);
    EXPECT_EQ(run.key.age, 0.0f);

    // Beyond 7 m the anchor follows the player instead.
    start_hunt_on_open_ground(run, player, 40.0f, z);
    player.pos.z = z + 7.5f;
    progression_step(run, player, kStep);
    EXPECT_FALSE(run.key.present);
    EXPECT_FLOAT_EQ(run.key.z, z + 7.5f);
}

TEST(Progression, NoKeyWithinEightMetresOfTheRing) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    struct Case {
        float player_distance;  // from the start, the ring at 150
        bool spawns;
    };
    const Case cases[] = {{141.5f, true}, {142.5f, false}, {146.0f, false}};
    for (const Case& c : cases) {
        start_hunt_on_open_ground(run, player, 0.0f, 3.5f + c.player_distance - 3.0f);
        player.pos.z += 3.0f;  // back to the anchor
        EXPECT_EQ(key_appears_within(run, player, 400), c.spawns) << c.player_distance;
    }
}

TEST(Progression, KeyVanishesBeyond27MetresAndIsTakenFromClose) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    const float z = 60.0f;
    start_hunt_on_open_ground(run, player, 40.0f, z);
    player.pos.z = z + 3.0f;
    ASSERT_TRUE(key_appears_within(run, player, 400));

    // 26 m away it stays; beyond 27 m it vanishes and the anchor comes to the player.
    player.pos.z = z + 26.0f;
    progression_step(run, player, kStep);
    EXPECT_TRUE(run.key.present);
    player.pos.z = z + 27.5f;
    progression_step(run, player, kStep);
    EXPECT_FALSE(run.key.present);
    EXPECT_FLOAT_EQ(run.key.z, z + 27.5f);
    EXPECT_EQ(run.keys_found, 0);

    // A new key, walked onto once it is 0.25 s old.
    start_hunt_on_open_ground(run, player, 40.0f, z);
    player.pos.z = z + 3.0f;
    ASSERT_TRUE(key_appears_within(run, player, 400));
    player.pos.z = z + 0.5f;
    player.yaw = 3.1415927f;
    progression_step(run, player, kStep);  // age 0.04: too fresh to take
    EXPECT_TRUE(run.key.present);
    for (int i = 0; i < 6; ++i) progression_step(run, player, kStep);
    EXPECT_FALSE(run.key.present);
    EXPECT_EQ(run.keys_found, 1);
    // 1 s after the take, less the same sub-step's countdown towards the next roll.
    EXPECT_FLOAT_EQ(run.key_cooldown, 1.0f - kStep);
}

TEST(Progression, GateOpensInOnePointTwoSecondsAndKeepsOpening) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    run.keys_active = 1;
    run.keys_found = 1;
    stand_at(run, player, 0.0f, 3.5f + 100.0f);
    for (int i = 0; i < 10; ++i) progression_step(run, player, kStep);
    EXPECT_EQ(run.gate_timer, 0.0f) << "the gate starts only at the ring";

    stand_at(run, player, 0.0f, 3.5f + 147.6f);
    progression_step(run, player, kStep);
    EXPECT_GT(run.gate_timer, 0.0f);
    EXPECT_EQ(run.gate_opening, run.gate_timer);
    stand_at(run, player, 0.0f, 3.5f + 100.0f);  // walks away: it goes on
    int steps = 1;
    while (run.stage == 0 && steps < 100) {
        progression_step(run, player, kStep);
        refresh_world(run, player);
        ++steps;
    }
    EXPECT_GE(steps, 30);  // 18 / 15 = 1.2 s = 30 steps of 0.04 s
    EXPECT_LE(steps, 31);
    EXPECT_EQ(run.stage, 1);
    EXPECT_EQ(run.keys_found, 0);
    EXPECT_EQ(run.keys_active, 0);
    EXPECT_EQ(run.gate_timer, 0.0f);
    EXPECT_EQ(run.ring_radius, 500.0f);
    EXPECT_EQ(run.gate_opening, 0.0f);
}

TEST(Progression, EachRingNeedsOneKeyMoreAndTheLastOneStaysOpen) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    for (int stage = 0; stage < 3; ++stage) {
        float radius = ring_radius_for_stage(stage);
        run.stage = static_cast<uint8_t>(stage);
        run.keys_active = 1;
        run.keys_found = static_cast<uint8_t>(stage);  // one short
        stand_at(run, player, 0.0f, 3.5f + radius - 2.4f);
        ASSERT_TRUE(at_ring_gate(run, player)) << "ring " << radius;
        for (int i = 0; i < 60; ++i) progression_step(run, player, kStep);
        EXPECT_EQ(run.stage, stage);
        EXPECT_EQ(run.gate_timer, 0.0f);
        run.key.present = 0;
        run.keys_found = static_cast<uint8_t>(stage + 1);
        for (int i = 0; i < 40; ++i) progression_step(run, player, kStep);
        EXPECT_EQ(run.stage, stage + 1);
    }
    EXPECT_EQ(run.ring_radius, 0.0f);
    stand_at(run, player, 0.0f, 3.5f + 1100.0f);
    for (int i = 0; i < 50; ++i) progression_step(run, player, kStep);
    refresh_world(run, player);
    EXPECT_EQ(run.stage, 3);
    EXPECT_EQ(run.ring_radius, 0.0f);
    EXPECT_EQ(run.keys_active, 0);
}

// A long random walk through the real maze with the hunt running: every key that appears
// lies at a spot the player could not see, 1.5 to 7 m away, with the player at least 8 m
// inside the ring.
TEST(Progression, RandomWalkSpawnsKeysOnlyWhereTheRulesAllow) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    RunState& run = game.run;
    Player& player = game.player;
    new_game(run, player);
    run.keys_active = 1;
    Rng walk = 2024;
    int spawned = 0;
    for (int step = 0; step < 8000; ++step) {
        float heading = static_cast<float>(next_random(walk) % 628u) * 0.01f - 3.14f;
        if (step % 25 == 0) player.yaw = heading;
        float nx = player.pos.x + fast_sin(player.yaw) * 0.15f;
        float nz = player.pos.z + fast_cos(player.yaw) * 0.15f;
        if (walkable(world_view(run), nx, nz)) {
            player.pos.x = nx;
            player.pos.z = nz;
        } else {
            player.yaw = heading;
        }
        refresh_world(run, player);
        bool before = run.key.present;
        progression_step(run, player, kStep);
        if (!before && run.key.present) {
            ++spawned;
            float q = distance_sq(run.key.x, run.key.z, player.pos.x, player.pos.z);
            EXPECT_GE(q, 2.25f);
            EXPECT_LE(q, 49.0f);
            EXPECT_LE(distance_from_start(player.pos.x, player.pos.z), run.ring_radius - 8.0f);
            EXPECT_TRUE(hidden_from_player(world_view(run), player, run.key.x, run.key.z, 0.0f));
        }
        run.key.present = 0;  // never taken: keep the hunt rolling
    }
    EXPECT_GT(spawned, 20) << "the walk should meet many hidden anchors";
}
