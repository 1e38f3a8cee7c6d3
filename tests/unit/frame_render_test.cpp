#include <gtest/gtest.h>

#include <cstring>

#include "console/cell_frame.h"
#include "core/records.h"
#include "render/frame_render.h"
#include "render/ray_caster.h"
#include "test_game.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// The live run and player, reset to a world of open space under a given ceiling: chunks
// -4..3 on both axes are loaded, everything else is solid.
void open_world(Game& game, float openness, float ceiling) {
    std::memset(&game.run, 0, sizeof game.run);
    game.run.view_radius = 25;
    for (int slot = 0; slot < kCacheSlots; ++slot) {
        Chunk& chunk = game.run.world.chunks[slot];
        chunk.x = (slot & 7) < 4 ? (slot & 7) : (slot & 7) - 8;  // the chunk whose slot this is
        chunk.z = (slot >> 3) < 4 ? (slot >> 3) : (slot >> 3) - 8;
        chunk.valid = 1;
        for (FieldSample& sample : chunk.samples) sample = {openness, ceiling};
    }
    game.player = {{0.0f, 1.65f, 3.5f}, 0.0f, 0.0f};
}

TEST(RenderFrame, OneCellFrameCastsFiveOrNineteenRays) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    open_world(game, 4.0f, 3.0f);
    game.player.pitch = -1.5707964f;  // all five rays on the floor
    render_frame(game, grid, 1, 1);
    EXPECT_EQ(frame_render_view().rays_cast, 5u);
    EXPECT_EQ(frame_render_view().rendered_width, 1);
    EXPECT_EQ(frame_render_view().rendered_height, 1);
    EXPECT_NEAR(frame_render_view().cell_depth[0], 1.65f, 1e-4f);
    game.player.pitch = 0.0f;  // the top corners see the ceiling, the bottom the floor
    render_frame(game, grid, 1, 1);
    EXPECT_EQ(frame_render_view().rays_cast, 19u);
}

TEST(RenderFrame, CellsWhoseRaysAllMissAreEmpty) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    open_world(game, 4.0f, 80.0f);
    game.player.pitch = 0.6f;  // every ray rises, none reaches the ceiling within 25 units
    std::memset(grid.frame_cells, 0x55, sizeof grid.frame_cells);
    draw_scene_layers(game, grid, 30, 8);  // the scene alone, without the HUD over it
    EXPECT_EQ(frame_render_view().rays_cast, 31u * 9u + 30u * 8u);
    for (int i = 0; i < 30 * 8; ++i) {
        const Cell& cell = grid.frame_cells[i];
        ASSERT_EQ(cell.glyph, ' ') << i;
        EXPECT_EQ(cell.style, 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(cell.fg[c], cell.bg[c]);
        }
        EXPECT_EQ(cell.fg[0], 2);
        EXPECT_EQ(cell.fg[1], 3);
        EXPECT_EQ(cell.fg[2], 7);
        EXPECT_EQ(frame_render_view().cell_depth[i], 10000.0f);
    }
    EXPECT_EQ(grid.frame_cells[30 * 8].glyph, 0x55) << "nothing written past the frame";
}

TEST(RenderFrame, OutOfRangeSizesLeaveTheCellsAlone) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    open_world(game, 4.0f, 3.0f);
    game.player.pitch = -1.5707964f;  // the one cell's centre ray on the floor
    render_frame(game, grid, 1, 1);
    const float depth_before = frame_render_view().cell_depth[0];
    EXPECT_NEAR(depth_before, 1.65f, 1e-4f);
    const int sizes[][2] = {{0, 10}, {10, 0}, {513, 10}, {10, 161}, {-4, 5}};
    for (const auto& size : sizes) {
        std::memset(grid.frame_cells, 0x33, 64 * sizeof(Cell));
        render_frame(game, grid, size[0], size[1]);
        // Nothing can be drawn into a frame the grid cannot hold.
        EXPECT_EQ(grid.frame_width, 0);
        EXPECT_EQ(grid.frame_height, 0);
        draw_text(grid, 0, 0, "overlay", 0);
        EXPECT_EQ(frame_render_view().rendered_width, 0);
        EXPECT_EQ(frame_render_view().rendered_height, 0);
        EXPECT_EQ(frame_render_view().rays_cast, 0u);
        EXPECT_EQ(grid.frame_cells[0].glyph, 0x33);
        EXPECT_EQ(frame_render_view().cell_depth[0], depth_before);
    }
}

TEST(RenderFrame, TextOverATooWideFrameStaysInsideTheGrid) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    open_world(game, 4.0f, 3.0f);
    render_frame(game, grid, 1000, 160);
    // Row 100 of a 1000-wide frame would start past the end of the 512 x 160 grid.
    draw_text(grid, 100, 0, "Save failed", 4);
    draw_text(grid, 159, 900, "x", 0);
    EXPECT_EQ(grid.frame_width, 0);
    render_frame(game, grid, 512, 160);
    EXPECT_EQ(grid.frame_width, 512);
    EXPECT_EQ(grid.frame_height, 160);
}

TEST(RenderFrame, LargestFrameUsesEveryCornerOfTheRow) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    open_world(game, 4.0f, 3.0f);
    game.player.pitch = -1.5707964f;
    render_frame(game, grid, 512, 160);
    EXPECT_EQ(frame_render_view().rendered_width, 512);
    EXPECT_EQ(frame_render_view().rendered_height, 160);
    EXPECT_GE(frame_render_view().rays_cast, 513u * 161u + 512u * 160u);
    // The right-most corner of the last row was cast: it is a floor sample.
    EXPECT_EQ(frame_render_view().corner_rows[160][512].surface, 2);
    EXPECT_NE(grid.frame_cells[512 * 160 - 1].glyph, 0);
}

TEST(RenderFrame, InterpolatedAndCastCellsAgreeOnAFlatFloor) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    // Looking straight down at a uniform floor, every cell is interpolated from its
    // corners; the floor's shading depends only on the speckle, so cells are ramp glyphs.
    open_world(game, 4.0f, 3.0f);
    game.player.pitch = -1.5707964f;
    draw_scene_layers(game, grid, 20, 6);  // the scene alone, without the HUD over it
    for (int i = 0; i < 20 * 6; ++i) {
        char glyph = static_cast<char>(grid.frame_cells[i].glyph);
        EXPECT_NE(glyph, ' ') << i;
        EXPECT_NEAR(frame_render_view().cell_depth[i], 1.65f, 1e-4f);
    }
}

}  // namespace
