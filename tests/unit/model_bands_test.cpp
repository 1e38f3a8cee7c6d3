/*
 * Renders a crowded scene with one worker and with several and requires matching bytes, since
 * splitting the model passes into bands must not change a cell or a depth. crowd_the_view fills
 * the game, and reference results are copied aside because each new drawing goes into the same
 * grid. Further tests cover the band count, the bounds on what a model records, and the world pass
 * against a plain drawing, including the case where models overflow their bound.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "console/cell_frame.h"
#include "core/game.h"
#include "core/records.h"
#include "creatures/pose.h"
#include "game/run_setup.h"
#include "render/frame_render.h"
#include "render/model_bands.h"
#include "render/model_passes.h"
#include "render/render_workers.h"
#include "test_game.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// Stops the workers when the test ends, also after a failed ASSERT, which returns from the test
// function at once.
struct PoolGuard {
    ~PoolGuard() { stop_render_workers(); }
};

// Creatures from arm's length to far off (drawn in triangles near, in strokes far), some
// flashing from a hit and some missing limbs, the boss, bones flying at every distance,
// coins, the prize and the key, all ahead of a player at the start.
void crowd_the_view(Game& game) {
    new_game(game.run, game.player);
    game.flow = {};
    float floor = game.run.floor_level;
    for (int i = 0; i < kOrdinaryCreatureSlots; ++i) {
        float distance = 0.9f + 1.6f * static_cast<float>(i);
        Creature& creature = game.run.creatures[i];
        creature = {};
        // The player stands at z 3.5, and the sideways offset grows with the distance, so the
        // creatures stay in three fixed directions from there. Slot 2 has distance 4.1, which
        // gives x 1.23 and z 7.6.
        creature.pos = {static_cast<float>(i % 3 - 1) * 0.3f * distance, floor, 3.5f + distance};
        creature.yaw = 3.1415927f - 0.3f * static_cast<float>(i % 4);
        creature.walk_phase = 0.7f * static_cast<float>(i);
        creature.level = static_cast<uint8_t>(1 + 8 * i);
        // Creatures 3, 7, 11 and so on have one limb bit cleared; the others are whole.
        creature.limb_mask = i % 4 == 3 ? kWholeLimbMask & ~(1u << kSpineLimb) : kWholeLimbMask;
        creature.hit_flash = i % 5 == 2 ? 0.1f : 0.0f;
        creature.hp = 10;
        creature.active = 1;
    }
    Creature& boss = game.run.creatures[kBossSlot];
    boss = {};
    boss.pos = {0.5f, floor, 3.5f + 14.0f};
    boss.yaw = 3.1415927f;
    boss.level = kBossLevel;
    boss.limb_mask = kWholeLimbMask;
    boss.active = 1;
    Creature rest = {};
    rest.level = 1;
    Pose pose;
    compute_pose(rest, pose);
    for (int i = 0; i < kDebrisSlots; ++i) {
        Debris& piece = game.run.debris[i];
        piece = {};
        Vec3 at = {static_cast<float>(i % 7 - 3) * 0.35f, floor + 0.1f + 0.03f * static_cast<float>(i % 9),
                   3.5f + 0.8f + 0.25f * static_cast<float>(i)};
        piece.limb = pose.limbs[i % kLimbCount];
        // Both ends of the limb move by the same shift, so p0 lands on `at` while the piece keeps
        // the length and direction it had in the pose.
        Vec3 shift = {at.x - piece.limb.p0.x, at.y - piece.limb.p0.y, at.z - piece.limb.p0.z};
        piece.limb.p0 = at;
        piece.limb.p1 = {piece.limb.p1.x + shift.x, piece.limb.p1.y + shift.y, piece.limb.p1.z + shift.z};
        piece.age = 0.07f * static_cast<float>(i);
        piece.active = 1;
    }
    for (int i = 0; i < kPickupSlots; ++i) {
        // The pickups lie in rows of five, each row 0.5 further away: number 7 gets x 0 and z 4.7.
        game.run.pickups[i] = {static_cast<float>(i % 5 - 2) * 0.4f, floor + 0.35f,
                                  4.2f + 0.5f * static_cast<float>(i / 5), 0.1f * static_cast<float>(i), 1, 2, {0, 0}};
    }
    game.run.key = game.run.pickups[0];
    game.run.key.z += 1.3f;
}

struct ViewCase {
    float yaw;
    float pitch;
    float attack_cooldown;  // the sword's swing phase
};

struct Frame {
    Cell cells[kMaxFrameCells];
    float depth[kMaxFrameCells];
};
Frame alone;

// Counts the cells with a non-zero style, which the tests here take as the sign that a model was
// drawn there.
int model_cells(int cells) {
    int count = 0;
    for (int i = 0; i < cells; ++i) count += grid.frame_cells[i].style != 0;
    return count;
}

TEST(ModelBands, ManyWorkersDrawTheModelsExactlyAsOne) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    PoolGuard guard;
    // The sizes run from a single cell, with far fewer rows than workers, up to 512x160.
    const int sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {33, 9}, {80, 24}, {131, 47}, {200, 60}, {512, 160}};
    const ViewCase views[] = {{0.0f, -0.18f, 0.0f}, {0.25f, -0.05f, 0.05f}, {-0.3f, -0.4f, 0.17f},
                              {0.1f, 0.2f, 0.3f}};
    const int worker_counts[] = {2, 3, 8, kMaxRenderWorkers};
    crowd_the_view(game);
    int frames_with_models = 0;
    for (const auto& size : sizes) {
        int width = size[0];
        int height = size[1];
        int cells = width * height;
        for (const ViewCase& view : views) {
            place_player(game.run, game.player, 0.0f, 3.5f, view.yaw, view.pitch);
            game.run.attack_cooldown = view.attack_cooldown;
            start_render_workers(1);
            render_frame(game, grid, width, height);
            // The single-worker frame must be copied out now, because the renders below overwrite
            // both the grid and the depths.
            std::memcpy(alone.cells, grid.frame_cells, sizeof(Cell) * cells);
            std::memcpy(alone.depth, frame_render_view().cell_depth, sizeof(float) * cells);
            // A frame counts when more than a twentieth of it is model cells: at 80x24 that is
            // more than 96 of 1920.
            frames_with_models += model_cells(cells) > cells / 20;
            for (int workers : worker_counts) {
                start_render_workers(workers);
                render_frame(game, grid, width, height);
                // The comparison is byte for byte with no tolerance, so a model drawn in bands has
                // to go through the same arithmetic and the same order as one drawn whole.
                ASSERT_EQ(std::memcmp(grid.frame_cells, alone.cells, sizeof(Cell) * cells), 0)
                    << width << 'x' << height << " yaw " << view.yaw << " workers " << workers;
                ASSERT_EQ(std::memcmp(frame_render_view().cell_depth, alone.depth, sizeof(float) * cells), 0)
                    << width << 'x' << height << " yaw " << view.yaw << " workers " << workers;
            }
        }
    }
    // The comparison means something only where the models covered a good part of the frame.
    EXPECT_GE(frames_with_models, 20);
}

TEST(ModelBands, BandsFollowTheWorkersAndNeverOutnumberTheRows) {
    struct Case {
        int height;
        int workers;
        int bands;
    };
    // One worker gets one band, and more workers get kModelBandsPerWorker each, limited by the
    // number of rows and by kMaxModelBands. Three rows with eight workers give 3 bands; zero rows
    // or zero workers still give 1, so the count can never be 0.
    const Case cases[] = {{160, 1, 1},  {160, 2, 2 * kModelBandsPerWorker}, {160, 8, 8 * kModelBandsPerWorker},
                          {3, 8, 3},    {1, 32, 1},
                          {0, 4, 1},    {160, 32, kMaxModelBands},
                          {160, 0, 1},  {24, 8, 24}};
    for (const Case& c : cases) {
        EXPECT_EQ(model_band_count(c.height, c.workers), c.bands) << c.height << " rows, " << c.workers << " workers";
    }
}

// Counts what the drawing functions hand to a sink.
void count_triangle(void* user, const Vec3&, const Vec3&, const Vec3&, int32_t) { ++*static_cast<int*>(user); }

TEST(ModelBands, AModelRecordsNoMoreThanItsBound) {
    Creature creature = {};
    creature.level = 1;
    creature.limb_mask = kWholeLimbMask;
    Pose pose;
    compute_pose(creature, pose);
    int triangles = 0;
    emit_creature(creature, pose, {count_triangle, &triangles});
    // Equality is asked for, not just a limit: a whole creature emits exactly the number of
    // triangles its constant states.
    EXPECT_EQ(triangles, kCreatureTriangles);
    triangles = 0;
    emit_pickup_orb(Pickup{0.0f, 1.0f, 2.0f, 0.0f, 1, 2, {0, 0}}, -1, 0, {count_triangle, &triangles});
    EXPECT_EQ(triangles, kOrbTriangles);
    triangles = 0;
    emit_sword(0.17f, {count_triangle, &triangles});
    float cooldown = 0.17f;
    ModelPassItems sword = sword_items(cooldown);
    // The sword's bound allows two commands for each triangle it emits.
    EXPECT_EQ(sword.most_commands(0), 2 * triangles);
}

// The raster the passes below are drawn in, as the frame's model passes keep their own.
ModelRaster frame_raster;

// The world pass drawn the plain way, one model after another with nothing recorded.
void draw_world_pass_directly(const Game& game, int width, int height) {
    const Player& player = game.player;
    // The raster draws over the cells already in the grid and takes its scene depths from the last
    // rendered scene, so draw_scene_layers must have run at the same size before this.
    frame_raster.cells = grid.frame_cells;
    frame_raster.scene = rendered_scene_depths();
    set_up_model_pass(frame_raster, width, height, {player.pos.x, player.pos.y, player.pos.z, player.yaw, player.pitch},
                      2.0f, 0);
    WorldScene scene = {&game.player, &game.run};
    draw_model_pass_directly(frame_raster, world_model_items(scene));
}

// A world pass whose models may record almost nothing: every model drops commands.
WorldScene cramped_scene;
int almost_nothing(int) { return 3; }
// Ignores the pointer it is handed and draws through cramped_scene, which must therefore be set
// before the pass starts. The models are the real ones; only the bound given by almost_nothing is
// too small for them.
void draw_cramped(ModelRaster& raster, int item, const void*) {
    world_model_items(cramped_scene).draw(raster, item, &cramped_scene);
}

TEST(ModelBands, TheBandedWorldPassIsTheDirectOneWithTheColourItLeaves) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    PoolGuard guard;
    crowd_the_view(game);
    const int sizes[][2] = {{80, 24}, {200, 60}, {512, 160}};
    for (const auto& size : sizes) {
        int width = size[0];
        int height = size[1];
        int cells = width * height;
        start_render_workers(1);
        draw_scene_layers(game, grid, width, height);
        // Here `alone` holds the scene before the world models, the common starting point for each
        // drawing below.
        std::memcpy(alone.cells, grid.frame_cells, sizeof(Cell) * cells);
        draw_world_pass_directly(game, width, height);
        Frame direct;
        std::memcpy(direct.cells, grid.frame_cells, sizeof(Cell) * cells);
        float direct_colour[3] = {frame_raster.colour[0], frame_raster.colour[1], frame_raster.colour[2]};
        EXPECT_GT(model_cells(cells), cells / 20) << width << 'x' << height;
        for (int workers : {2, 8}) {
            start_render_workers(workers);
            // Puts back the scene without models; otherwise the cells left by the direct pass
            // would make the comparison succeed even if nothing were drawn.
            std::memcpy(grid.frame_cells, alone.cells, sizeof(Cell) * cells);
            // The direct pass left its final colour in this same raster, so it is overwritten with
            // -1 to make sure the values compared below come from the banded pass.
            frame_raster.colour[0] = frame_raster.colour[1] = frame_raster.colour[2] = -1.0f;
            draw_world_models(frame_raster, width, height, game.player, &game.run, 2.0f);
            EXPECT_EQ(std::memcmp(grid.frame_cells, direct.cells, sizeof(Cell) * cells), 0)
                << width << 'x' << height << " workers " << workers;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(frame_raster.colour[c], direct_colour[c]);

            // Models that overflow their bound: the pass is drawn the plain way instead.
            std::memcpy(grid.frame_cells, alone.cells, sizeof(Cell) * cells);
            cramped_scene = {&game.player, &game.run};
            ModelPassItems cramped = world_model_items(cramped_scene);
            cramped.draw = draw_cramped;
            cramped.most_commands = almost_nothing;
            // Uses frame_raster as the draw_world_models call above set it up, so that call has to
            // come first.
            draw_model_pass_in_bands(frame_raster, cramped);
            EXPECT_EQ(std::memcmp(grid.frame_cells, direct.cells, sizeof(Cell) * cells), 0)
                << width << 'x' << height << " workers " << workers << ", models over their bound";
        }
    }
}

}  // namespace
