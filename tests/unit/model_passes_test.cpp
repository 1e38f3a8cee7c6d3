/*
 * Draws creatures, pickups, debris and the first-person sword into a small cell frame, then checks
 * which cells changed, in what colour and by which technique. Most drawing tests call
 * empty_scene() to reset the shared grid, depths and raster, place one or two objects in the run,
 * draw, and count. Two counters tell the techniques apart: drawn_cells() sees both strokes and
 * resolved triangles through the cell style, while covered_cells() reads the model buffers, which
 * only triangles fill. Sizes, colours, orbs and sword poses are also checked directly, without
 * looking at the frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "console/cell_frame.h"
#include "core/game.h"
#include "core/records.h"
#include "render/model_passes.h"
#include "test_game.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

constexpr int kWidth = 80;
constexpr int kHeight = 40;

// The raster the passes below are drawn in, and the scene they test against.
ModelRaster raster;
float planted_depth[kMaxFrameCells];
SceneDepths planted_scene;

// An empty run, the player's eye at (0, 1.65, 0) looking along +z, blank cells and a
// scene at the given depth everywhere.
void empty_scene(Game& game, float scene_depth) {
    std::memset(&game.run, 0, sizeof game.run);
    game.run.health = 100;
    game.player = {{0.0f, 1.65f, 0.0f}, 0.0f, 0.0f};
    // Goes over the full capacity rather than 80 x 40, because the sword is also drawn at larger
    // sizes. Style 0 marks a cell as not drawn, which drawn_cells() relies on.
    for (int i = 0; i < kMaxFrameCells; ++i) {
        grid.frame_cells[i] = {' ', {0, 0, 0}, {0, 0, 0}, 0};
        planted_depth[i] = scene_depth;
    }
    planted_scene = {planted_depth, kWidth, kHeight};
    raster.cells = grid.frame_cells;
    raster.scene = planted_scene;
    game.flow = {};
}

// Overwrites the slot completely, so no hit flash or other state survives from an earlier case.
// The result refers to the slot inside the run, which lets a caller change the creature before
// drawing it.
Creature& add_creature(Game& game, int slot, float x, float z, uint8_t level) {
    Creature& creature = game.run.creatures[slot];
    creature = {};
    creature.pos = {x, 0.0f, z};
    creature.yaw = 3.1415927f;  // facing the player
    creature.level = level;
    creature.limb_mask = kWholeLimbMask;
    creature.active = 1;
    return creature;
}

int drawn_cells() {
    int count = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) count += grid.frame_cells[i].style != 0;
    return count;
}

// Counts cells with at least one covered sub-sample. It reads the first 80 x 40 entries, so it
// fits only passes of that size.
int covered_cells() {
    int count = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) count += model_buffers_view().coverage[i] != 0;
    return count;
}

void world_pass(const Game& game) { draw_world_models(raster, kWidth, kHeight, game.player, &game.run, 2.0f); }

TEST(WorldModels, CreaturesBeyondReachAreNotDrawn) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    struct ReachCase {
        float x;
        float z;
        bool drawn;
    };
    // The reach is a horizontal distance of 25, with the limit itself included. The diagonal cases
    // show that both axes count: 7 * 7 + 24 * 24 = 625 = 25 * 25 is just in, while 7.01 gives
    // 625.14 and is out. The eye's height of 1.65 plays no part, or the first case would already
    // be too far.
    const ReachCase cases[] = {{0, 25.0f, true}, {0, 25.01f, false}, {7, 24, true}, {7.01f, 24, false}};
    for (const ReachCase& c : cases) {
        empty_scene(game, kFarDepth);
        add_creature(game, 0, c.x, c.z, 1);
        world_pass(game);
        EXPECT_EQ(drawn_cells() > 0, c.drawn) << c.x << ", " << c.z;
    }
}

TEST(WorldModels, DetailFromEightRowsOnScreen) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    // The head point is 0.95 above the feet, level with the eye at pitch 0, so its depth is
    // the distance: size = 1.88 * 40 / (d * 1.28).
    struct SizeCase {
        float size;
        bool triangles;
    };
    const SizeCase cases[] = {{7.9f, false}, {8.0f, true}, {20.0f, true}, {3.0f, false}};
    for (const SizeCase& c : cases) {
        empty_scene(game, kFarDepth);
        // Solves the size formula for the distance: size 8 gives 75.2 / 10.24 = 7.344. Taking 0.01
        // percent off makes the size about 8.0008, so rounding cannot push a case that needs
        // triangles below the threshold.
        float distance = 1.88f * kHeight / (c.size * 1.28f) * 0.9999f;
        if (!c.triangles) distance = 1.88f * kHeight / (c.size * 1.28f);
        Creature& creature = add_creature(game, 0, 0, distance, 1);
        game.player.pos.y = 0.95f;
        // creature_screen_size() measures with the camera held in the raster, so a pass with the
        // same eye as game.player must have begun before it is called.
        begin_model_pass(raster, kWidth, kHeight, {0, 0.95f, 0, 0, 0}, 2.0f, 0);
        float size = creature_screen_size(raster, creature);
        EXPECT_EQ(size >= kDetailSize, c.triangles) << size;
        world_pass(game);
        // A creature below the threshold must still appear, as strokes: its coverage is zero while
        // drawn_cells() is not.
        EXPECT_EQ(covered_cells() > 0, c.triangles) << "size " << c.size;
        EXPECT_GT(drawn_cells(), 0);
    }
}

TEST(WorldModels, SketchKeepsOnlyTheMiddleRibs) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    struct RibCase {
        uint32_t mask;
        bool drawn;
    };
    // The first mask holds four ribs that the sketch leaves out, so it must draw nothing at all.
    // The other two hold a single rib each, so neither can pass thanks to the other.
    const RibCase cases[] = {
        {(1u << 3) | (1u << 5) | (1u << 6) | (1u << 8), false},
        {1u << 4, true},
        {1u << 7, true},
    };
    for (const RibCase& c : cases) {
        empty_scene(game, kFarDepth);
        game.player.pos.y = 1.2f;
        // At 15 units the size is 75.2 / (15 * 1.28) = 3.9, under the 8 rows needed for triangles.
        add_creature(game, 0, 0, 15.0f, 1).limb_mask = c.mask;  // far: sketched
        world_pass(game);
        EXPECT_EQ(drawn_cells() > 0, c.drawn) << std::hex << c.mask;
    }
}

TEST(WorldModels, ColoursByLevelAndHitFlash) {
    struct ColourCase {
        uint8_t level;
        float flash;
        float r, g, b;
    };
    // Without a flash the colour falls evenly from level 1 to 100 and is rounded: level 50 gives
    // 236 - 217 * 49 / 99 = 128.6, so 129. Levels 101 and 102 return to the light colour. The
    // strength of a flash makes no difference, as 0.2 and 0.1 give the same result from the same
    // base. For level 100 the flash takes green to (19 + 255) / 2 = 137 and blue to (19 + 210) / 2
    // = 114.5, cut to 114.
    const ColourCase cases[] = {
        {1, 0, 236, 236, 228},  {100, 0, 19, 19, 19},       {101, 0, 236, 236, 228},
        {102, 0, 236, 236, 228}, {50, 0, 129, 129, 125},    {1, 0.2f, 255, 245, 219},
        {102, 0.1f, 255, 245, 219}, {100, 0.3f, 255, 137, 114},
    };
    for (const ColourCase& c : cases) {
        Creature creature = {};
        creature.level = c.level;
        creature.hit_flash = c.flash;
        float colour[3];
        creature_colour(creature, colour);
        EXPECT_EQ(colour[0], c.r) << int(c.level);
        EXPECT_EQ(colour[1], c.g) << int(c.level);
        EXPECT_EQ(colour[2], c.b) << int(c.level);
    }
}

TEST(WorldModels, BossIsSixTimesTaller) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    empty_scene(game, kFarDepth);
    // With no pitch the depth is the distance along z, 20 for both creatures whatever their
    // height, so depth and frame height cancel out of the ratio.
    begin_model_pass(raster, kWidth, kHeight, {0, 1.65f, 0, 0, 0}, 2.0f, 0);
    Creature boss = add_creature(game, kBossSlot, 0, 20, kBossLevel);
    Creature small = add_creature(game, 0, 0, 20, 1);
    // Both head points lie level with the eye only for the small one; the measure is
    // s * 1.88 * h / (depth * 1.28) with the same depth.
    EXPECT_NEAR(creature_screen_size(raster, boss) / creature_screen_size(raster, small), 6.0f, 1e-4f);
}

TEST(WorldModels, PickupOrbsAreHiddenBehindWalls) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    struct OrbCase {
        float wall;
        bool drawn;
    };
    // The orb sits 5 units ahead at eye height: a wall at 3 hides it, one at 5.5 stands behind it.
    const OrbCase cases[] = {{kFarDepth, true}, {3.0f, false}, {5.5f, true}};
    for (const OrbCase& c : cases) {
        empty_scene(game, c.wall);
        game.player.pos.y = 0.35f;
        game.run.pickups[3] = {0.0f, 0.35f, 5.0f, 0.0f, 1, 2, {0, 0}};
        world_pass(game);
        EXPECT_EQ(covered_cells() > 0, c.drawn) << c.wall;
    }
}

TEST(WorldModels, OrbsOfCoinsPrizeAndKey) {
    struct OrbCase {
        int slot;
        uint8_t stage;
        int32_t mode;
        float radius;
    };
    // Slot -1 takes its colour from the stage: green, blue, then red, and stage 3 stays red. The
    // prize is gold even at stage 1, so the stage does not affect it.
    const OrbCase cases[] = {{0, 0, kModeGold, 0.08f}, {kPrizeSlot, 1, kModeGold, 0.28f}, {-1, 0, kModeGreen, 0.16f},
                             {-1, 1, kModeBlue, 0.16f}, {-1, 2, kModeRed, 0.16f},          {-1, 3, kModeRed, 0.16f}};
    struct Seen {
        int count;
        int32_t mode;
        float top;
    };
    for (const OrbCase& c : cases) {
        // The top starts far below any corner the orb can have, and mode -1 matches none of the
        // expected modes, so an orb that emits nothing fails.
        Seen seen = {0, -1, -100.0f};
        // A lambda without captures converts to a plain function pointer, so the running totals
        // travel through the user pointer. The mode kept is that of the last triangle.
        TriangleSink sink = {[](void* user, const Vec3& a, const Vec3& b, const Vec3& d, int32_t mode) {
                                 Seen& s = *static_cast<Seen*>(user);
                                 ++s.count;
                                 s.mode = mode;
                                 for (float y : {a.y, b.y, d.y}) s.top = y > s.top ? y : s.top;
                             },
                             &seen};
        // Age pi / 8: the orb has bobbed up by its full 0.07.
        Pickup pickup = {1.0f, 2.0f, 3.0f, 0.39269908f, 1, 2, {0, 0}};
        emit_pickup_orb(pickup, c.slot, c.stage, sink);
        EXPECT_EQ(seen.count, 32);
        EXPECT_EQ(seen.mode, c.mode);
        EXPECT_NEAR(seen.top, 2.0f + 0.07f + c.radius, 1e-4f);
    }
}

TEST(WorldModels, DebrisDarkensWithAge) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    struct AgeCase {
        float age;
        uint8_t r, g, b;
    };
    // 0.37 of (219, 207, 180) at 4.5 s, truncated.
    const AgeCase cases[] = {{0.0f, 219, 207, 180}, {4.5f, 81, 76, 66}, {9.0f, 76, 72, 63}};
    for (const AgeCase& c : cases) {
        empty_scene(game, kFarDepth);
        game.player.pos.y = 0.5f;
        Debris& piece = game.run.debris[7];
        piece.limb = {{0.0f, 0.5f, 12.0f}, {0.4f, 0.5f, 12.0f}, 0.04f, kLimbBone, {0, 0, 0}};  // far: strokes
        piece.age = c.age;
        piece.active = 1;
        world_pass(game);
        const Cell* stroke = nullptr;
        for (int i = 0; i < kWidth * kHeight && stroke == nullptr; ++i) {
            if (grid.frame_cells[i].style != 0) stroke = &grid.frame_cells[i];
        }
        // Stops the test here if no stroke was drawn, since the checks below read through the
        // pointer.
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->fg[0], c.r) << c.age;
        EXPECT_EQ(stroke->fg[1], c.g) << c.age;
        EXPECT_EQ(stroke->fg[2], c.b) << c.age;
    }
}

TEST(WorldModels, RefusesUnusableArguments) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    empty_scene(game, kFarDepth);
    add_creature(game, 0, 0, 3, 1);
    // Each call spoils one argument: no width, a height one above the 160 rows used in the sword
    // test, no run, and a zero last factor. Nothing is reset in between, so the single count at
    // the end covers the four calls together.
    draw_world_models(raster, 0, kHeight, game.player, &game.run, 2.0f);
    draw_world_models(raster, kWidth, 161, game.player, &game.run, 2.0f);
    draw_world_models(raster, kWidth, kHeight, game.player, nullptr, 2.0f);
    draw_world_models(raster, kWidth, kHeight, game.player, &game.run, 0.0f);
    EXPECT_EQ(drawn_cells(), 0);
}

struct SwordCase {
    float cooldown;
    float e;  // smoothstepped blend
    int from;
};

TEST(Sword, KeyframesOfTheSwing) {
    // 0.17 s left of 0.34: p = 0.5, between keys 1 and 2 at 0.8, smoothstepped to 0.896.
    const SwordCase cases[] = {{0.0f, 0.0f, 0}, {0.34f, 0.0f, 0}, {0.5f, 0.0f, 0}, {0.17f, 0.896f, 1}, {-1.0f, 0.0f, 0}};
    for (const SwordCase& c : cases) {
        SwordKey pose = sword_pose(c.cooldown);
        const SwordKey& a = kSwordKeys[c.from];
        const SwordKey& b = kSwordKeys[c.from + 1];
        EXPECT_NEAR(pose.x, a.x + (b.x - a.x) * c.e, 1e-5f) << c.cooldown;
        EXPECT_NEAR(pose.y, a.y + (b.y - a.y) * c.e, 1e-5f) << c.cooldown;
        EXPECT_NEAR(pose.z, a.z + (b.z - a.z) * c.e, 1e-5f) << c.cooldown;
        EXPECT_NEAR(pose.roll, a.roll + (b.roll - a.roll) * c.e, 1e-5f) << c.cooldown;
        EXPECT_NEAR(pose.tilt, a.tilt + (b.tilt - a.tilt) * c.e, 1e-5f) << c.cooldown;
    }
}

TEST(Sword, DrawnOverACreatureRightInFront) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    empty_scene(game, kFarDepth);
    game.player.pos.y = 1.2f;
    add_creature(game, 0, 0.3f, 0.9f, 1);
    world_pass(game);
    int creature_cells = drawn_cells();
    // Makes sure something really stood in front, otherwise the comparison below would prove
    // nothing.
    ASSERT_GT(creature_cells, 0);
    draw_sword(raster, kWidth, kHeight, 0.0f);
    // The count must hold the sword alone, so this also requires draw_sword() to drop the coverage
    // left by the creature.
    int sword_cells = covered_cells();
    // Same sword, nothing in front of it: covers the same cells.
    empty_scene(game, kFarDepth);
    draw_sword(raster, kWidth, kHeight, 0.0f);
    EXPECT_EQ(covered_cells(), sword_cells);
    EXPECT_GT(sword_cells, 10);
}

TEST(Sword, StaysAtTheSameFractionOfTheWidth) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    // The camera moves with the aspect, so the resting sword's origin projects to the same
    // fraction of the width on a wide and on a narrow console, and the sword is drawn there.
    const int sizes[][2] = {{80, 40}, {200, 40}, {60, 50}, {512, 160}};
    const SwordKey& rest = kSwordKeys[0];
    for (const auto& size : sizes) {
        empty_scene(game, kFarDepth);
        draw_sword(raster, size[0], size[1], 0.0f);
        // Uses the camera that draw_sword() left in the raster, so it must follow the draw. Cell
        // centres lie on whole numbers, hence the half added to measure from the left edge: at
        // width 80, 0.8676 * 80 = 69.4, which is cell 69.
        CellPoint origin = project_to_cells(raster, {rest.x, rest.y, rest.z});
        EXPECT_NEAR((origin.col + 0.5f) / static_cast<float>(size[0]), 0.8676f, 0.001f) << size[0] << " x " << size[1];
        int col = static_cast<int>(origin.col + 0.5f);
        int row = static_cast<int>(origin.row + 0.5f);
        // Rows in the buffers are as wide as the pass, so the index uses size[0] and not kWidth.
        EXPECT_NE(model_buffers_view().coverage[row * size[0] + col], 0);
    }
}

TEST(Sword, RenderFrameShowsItOnlyInPlay) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    struct PlayCase {
        bool shop;
        int32_t menu;
        uint8_t escaped;
        uint8_t health;
        bool shown;
    };
    // The first case is normal play, and each other case changes one condition that must hide the
    // sword.
    const PlayCase cases[] = {{false, kMenuNone, 0, 100, true}, {true, kMenuNone, 0, 100, false},
                              {false, kMenuMain, 0, 100, false}, {false, kMenuNone, 1, 100, false},
                              {false, kMenuNone, 0, 0, false}};
    for (const PlayCase& c : cases) {
        empty_scene(game, kFarDepth);
        game.flow.shop_open = c.shop;
        game.flow.menu_screen = c.menu;
        game.run.escaped = c.escaped;
        game.run.health = c.health;
        draw_model_passes(game, planted_scene, grid, kWidth, kHeight);
        // The run holds no objects, so coverage can come only from the sword. The first case
        // leaves its sword in the buffers, so the later ones pass only if a frame without a sword
        // clears them.
        EXPECT_EQ(covered_cells() > 0, c.shown) << c.shop << c.menu << int(c.escaped) << int(c.health);
    }
    game.flow = {};
}

}  // namespace
