/*
 * Runs walking, collision and mouse look on a small hand-filled world and checks the position, yaw
 * and pitch that result. A fixture test shapes the field or places a creature, holds keys, then
 * calls step or can_stand_at. SetUp has to come before those preparations, because it overwrites
 * the field, the creatures, the keys and the player. The mouse look tests do without the fixture
 * and turn a Player directly, except the last, which goes through the scripted platform.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/scalar_math.h"
#include "game/movement.h"
#include "scripted_platform.h"
#include "world/world_queries.h"
#include "test_game.h"

namespace {

using namespace scripted;

constexpr uint8_t kW = kVkW, kS = kVkS, kA = kVkA, kD = kVkD, kShift = kVkShift;

// One hand-made chunk (0, 0) with an open field and a 5 m ceiling; with view radius 0
// the streaming window of a player inside x, z 3..13 is that chunk alone, so streaming
// keeps it as it is.
class Movement : public ::testing::Test, protected TestGame {
protected:
    // Table-driven tests also call this by hand between cases. It releases the keys, drops the
    // creatures with the old run and puts the player back at (8, 8), the point moved() measures
    // from.
    void SetUp() override {
        reset_world_and_platform(game);
        std::fill(std::begin(keys), std::end(keys), uint8_t{0});
        RunState& run = game.run;
        run = {};
        run.view_radius = 0;
        run.health = 100;
        ChunkCache& cache = run.world;
        // The window bounds and the chunk must agree: both axes span chunk 0 to 0, and that chunk
        // is filed under its own slot and marked valid.
        cache.window_x0 = cache.window_x1 = cache.window_z0 = cache.window_z1 = 0;
        Chunk& chunk = cache.chunks[chunk_slot(0, 0)];
        chunk.x = 0;
        chunk.z = 0;
        chunk.valid = 1;
        shape_field([](float, float) { return 5.0f; }, [](float, float) { return 5.0f; });
        game.player = {{8.0f, kEyeHeight, 8.0f}, 0.0f, 0.0f};
    }
    // input_system outlives the fixture, so it is put back for whatever test runs next.
    void TearDown() override { input_system = &no_input_system(); }

    // Fills the chunk from two functions of world x and z, sampled every 0.5 m in rows of constant
    // z. A feature meant to start at an exact place should start on a multiple of 0.5.
    template <typename Openness, typename Ceiling>
    void shape_field(Openness openness, Ceiling ceiling) {
        Chunk& chunk = game.run.world.chunks[chunk_slot(0, 0)];
        for (int gz = 0; gz < kSampleSide; ++gz) {
            for (int gx = 0; gx < kSampleSide; ++gx) {
                float x = gx * 0.5f;
                float z = gz * 0.5f;
                chunk.samples[gz * kSampleSide + gx] = {openness(x, z), ceiling(x, z)};
            }
        }
    }
    // Only presses keys. Keys held earlier stay down until SetUp clears them.
    static void hold(std::initializer_list<uint8_t> codes) {
        for (uint8_t code : codes) keys[code] = 1;
    }
    void place_creature(int slot, float x, float z, uint8_t level) {
        Creature& creature = game.run.creatures[slot];
        creature.active = 1;
        creature.level = level;
        creature.pos = {x, 0.0f, z};
    }
    float moved() {
        float dx = game.player.pos.x - 8.0f;
        float dz = game.player.pos.z - 8.0f;
        return std::sqrt(dx * dx + dz * dz);
    }
    // Static, so hold can reach it without a fixture object; it therefore keeps its contents from
    // one test to the next unless cleared.
    static inline uint8_t keys[256];
    void step(float h = 0.04f) { move_player(game.run, game.player, keys, h); }
};

TEST_F(Movement, SpeedIsTheSameStraightAndDiagonal) {
    struct Case {
        std::initializer_list<uint8_t> held;
        float want;
    };
    // Walking covers 0.12 m in one 0.04 step and running twice that. W with D must give about
    // 0.085 m on each axis, not 0.12 m on both, and opposite keys cancel out.
    const Case cases[] = {
        {{kW}, 0.12f}, {{kW, kD}, 0.12f}, {{kA}, 0.12f}, {{kW, kShift}, 0.24f}, {{kS, kA, kShift}, 0.24f},
        {{kW, kS}, 0.0f}, {{kA, kD}, 0.0f}, {{}, 0.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        hold(c.held);
        step();
        EXPECT_NEAR(moved(), c.want, 1e-4f);
        EXPECT_FLOAT_EQ(game.player.pos.y, kEyeHeight);
    }
}

TEST_F(Movement, DirectionFollowsTheHeading) {
    hold({kA});
    step();  // yaw 0 faces +z, so A strafes towards -x
    EXPECT_NEAR(game.player.pos.x, 8.0f - 0.12f, 1e-4f);
    EXPECT_NEAR(game.player.pos.z, 8.0f, 1e-4f);
    SetUp();
    game.player.yaw = 1.5707964f;  // facing +x
    hold({kW});
    step();
    EXPECT_NEAR(game.player.pos.x, 8.12f, 1e-3f);
}

TEST_F(Movement, SlidesAlongAWallThatBlocksOnlyX) {
    // Openness falls from 1.0 at x 9 to 0 at x 10, so x has to stop on the way, while z must gain
    // its full share of 0.12 / sqrt(2), about 0.085 m, in each of the 20 steps.
    shape_field([](float x, float) { return 10.0f - x; }, [](float, float) { return 5.0f; });
    game.player.pos.x = 9.0f;
    hold({kW, kD});
    for (int i = 0; i < 20; ++i) step();
    EXPECT_LT(game.player.pos.x, 9.8f);
    EXPECT_GT(game.player.pos.x, 9.2f);
    EXPECT_NEAR(game.player.pos.z - 8.0f, 20 * 0.12f / std::sqrt(2.0f), 1e-3f);
}

TEST_F(Movement, CreatureBodiesBlockInsideTheirRadius) {
    struct Case {
        float distance;
        uint8_t level;
        bool free;
    };
    // The distances lie 0.01 m either side of the body radius: 0.5 m for an ordinary creature and
    // 1.5 m for the boss, which has a slot of its own.
    for (Case c : {Case{0.49f, 5, false}, Case{0.51f, 5, true}, Case{1.49f, kBossLevel, false},
                   Case{1.51f, kBossLevel, true}}) {
        SetUp();
        place_creature(c.level == kBossLevel ? kBossSlot : 0, 8.0f + c.distance, 8.0f, c.level);
        EXPECT_EQ(can_stand_at(game.run, 8.0f, 8.0f), c.free) << c.distance;
    }
    game.run.creatures[kBossSlot].active = 0;  // an inactive slot blocks nothing
    EXPECT_TRUE(can_stand_at(game.run, 8.0f, 8.0f));
}

TEST_F(Movement, CeilingMustClearTheEyeWithinProbeReach) {
    shape_field([](float, float) { return 5.0f; }, [](float, float) { return 1.79f; });
    EXPECT_FALSE(can_stand_at(game.run, 8.0f, 8.0f));
    shape_field([](float, float) { return 5.0f; }, [](float, float) { return 1.81f; });
    EXPECT_TRUE(can_stand_at(game.run, 8.0f, 8.0f));
    // Low only from x 10.5 on: the +0.2 probe of x 10.3 reaches it, that of 10.25 does not.
    shape_field([](float, float) { return 5.0f; }, [](float x, float) { return x >= 10.5f ? 1.79f : 5.0f; });
    EXPECT_FALSE(can_stand_at(game.run, 10.3f, 8.0f));
    EXPECT_TRUE(can_stand_at(game.run, 10.25f, 8.0f));
}

TEST_F(Movement, RunningStepIsCutIntoPiecesTestedOneByOne) {
    // The first 0.12 m piece is free, the second would enter the creature's body.
    place_creature(0, 8.0f + 0.12f + 0.12f + 0.45f, 8.0f, 5);
    game.player.yaw = 1.5707964f;
    hold({kW, kShift});
    step();
    EXPECT_NEAR(game.player.pos.x, 8.12f, 1e-3f);
}

TEST_F(Movement, UncachedGroundIsSolid) {
    EXPECT_FALSE(can_stand_at(game.run, 40.0f, 40.0f));
}

TEST(MouseLook, TurnsByPixelOffsets) {
    Player player{};
    // 40 pixels turn by 0.1 rad, so one pixel is 0.0025 rad. The 500 pixels below would pitch by
    // -1.25 and stop at the -1.2 limit.
    turn_view(player, 40, 0);
    EXPECT_NEAR(player.yaw, 0.1f, 1e-6f);
    turn_view(player, 0, 500);
    EXPECT_FLOAT_EQ(player.pitch, -1.2f);
    turn_view(player, 0, -2000);
    EXPECT_FLOAT_EQ(player.pitch, 1.2f);
}

TEST(MouseLook, YawWrapsWithoutAJumpInTheView) {
    Player player{};
    player.yaw = 3.1f;
    // Taken from the unwrapped angle, 3.2, which lies past pi; the wrapped yaw must give the same
    // sine.
    float before_sin = fast_sin(player.yaw + 0.1f);
    turn_view(player, 40, 0);
    EXPECT_NEAR(player.yaw, 3.2f - 6.2831855f, 1e-5f);
    EXPECT_NEAR(fast_sin(player.yaw), before_sin, 1e-4f);
    player.yaw = -3.1f;
    turn_view(player, -40, 0);
    EXPECT_NEAR(player.yaw, -3.2f + 6.2831855f, 1e-5f);
    player.yaw = INFINITY;  // a broken value must not loop for ever
    turn_view(player, 1, 0);
    // This also rejects NaN, since a comparison with NaN is false.
    EXPECT_LE(std::fabs(player.yaw), 3.1415927f);
}

TEST(MouseLook, UsesTheCapturedCursorOnly) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    reset_world_and_platform(game);
    game.player = {};
    platform.look_dx = 40;
    platform.look_pending = true;
    mouse_look(game.player);
    EXPECT_EQ(game.player.yaw, 0.0f);  // not captured
    platform.captured = game_window();
    // Raised again so that the second call has a movement pending even if the first one used it
    // up.
    platform.look_pending = true;
    mouse_look(game.player);
    EXPECT_NEAR(game.player.yaw, 0.1f, 1e-6f);
    input_system = &no_input_system();
}

}  // namespace
