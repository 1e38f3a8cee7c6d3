#pragma once
#include <cstdint>

#include "console/cell_frame.h"
#include "core/game.h"
#include "render/model_raster.h"
#include "render/ray_sample.h"
#include "render/render_workers.h"

// One render worker's scratch for the cell row it is drawing: the row's centre rays, and
// the screen points and depths of a batch of rays being cast together. Entry w of
// FrameRender::workers belongs to worker w alone while a frame is drawn.
struct alignas(64) RowScratch {
    RaySample centre_row[kMaxFrameWidth];
    float batch_sx[kMaxFrameWidth + 1];
    float batch_sy[kMaxFrameWidth + 1];
    float batch_depths[kMaxFrameWidth + 1];
    uint32_t rays_cast;  // rays this worker cast for the current frame
};

// The scene of the last rendered frame. Held by frame_render.cpp for the process lifetime;
// written by the main thread and, during render_frame, by the render workers, each row by
// one worker only. Rewritten by every render_frame whose size is in range; only a scene
// reused unchanged (see reuse_unchanged_scene) comes from an earlier frame.
struct FrameRender {
    // Corner rays of every row of cell edges, row 0 the top edge of the frame: all rows
    // are cast before any cell is shaded, so that the cell rows can be shared out.
    RaySample corner_rows[kMaxFrameHeight + 1][kMaxFrameWidth + 1];
    // Planar depth of each cell's centre ray (kNoDepth: nothing hit), row-major with the
    // frame width as stride; the model passes test against it.
    float cell_depth[kMaxFrameCells];
    // Size of the rendered scene, 0 x 0 when the requested size was out of range, so that
    // nobody reads cell_depth for that frame.
    int32_t rendered_width;
    int32_t rendered_height;
    uint32_t rays_cast;  // view rays cast for the last frame's scene (0 when it was reused)
    // Set through set_scene_reuse: a scene whose inputs (size, pose, ring, run values,
    // chunks) are the same as the last one's is copied from it instead of cast again.
    bool reuse_unchanged_scene;
    bool scene_reused;  // the last frame's scene was such a copy
    RowScratch workers[kMaxRenderWorkers];
};

// Read-only view of the last rendered frame's scene.
const FrameRender& frame_render_view();

// The depths of the last rendered scene, for the model passes to test against (0 x 0 when
// the last frame's size was out of range).
SceneDepths rendered_scene_depths();

// Lets an unchanged scene be copied from the last one instead of cast again (the game turns
// this on at start-up; off by default). While it is off no scene is remembered.
void set_scene_reuse(bool allowed);

// Draws one frame of width x height cells into grid: the ray-cast scene seen by the
// game's player in its run's world, the creatures, debris and pickups, the first-person
// sword, then the crosshair, HUD and overlays. Sizes outside 1..512 x 1..160 leave the
// cells as they were (and the grid's frame size 0 x 0).
void render_frame(const Game& game, CellGrid& grid, int width, int height);

// The ray-cast scene of render_frame alone, without the models and the text layer on
// top; false (nothing drawn) for a size out of range.
bool draw_scene_layers(const Game& game, CellGrid& grid, int width, int height);
