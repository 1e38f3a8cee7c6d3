#pragma once
#include <cstdint>

#include "console/cell_frame.h"
#include "render/ray_sample.h"

// The scene of the last rendered frame. Process lifetime, main thread only; rewritten by
// every render_frame whose size is in range, nothing carried from frame to frame.
struct FrameRender {
    // Corner rays of the current cell row's top and bottom edges; they swap after each row.
    RaySample corner_rows[2][kMaxFrameWidth + 1];
    // Planar depth of each cell's centre ray (10000: nothing hit), row-major with the
    // frame width as stride; the model passes test against it.
    float cell_depth[kMaxFrameCells];
    // Size of the rendered scene, 0 x 0 when the requested size was out of range, so that
    // nobody reads cell_depth for that frame.
    int32_t rendered_width;
    int32_t rendered_height;
    uint32_t rays_cast;  // view rays cast for the last frame's scene
    // Scratch of the current cell row: its centre rays, and the screen points and depths
    // of a batch of rays being cast together.
    RaySample centre_row[kMaxFrameWidth];
    float batch_sx[kMaxFrameWidth + 1];
    float batch_sy[kMaxFrameWidth + 1];
    float batch_depths[kMaxFrameWidth + 1];
};
extern FrameRender frame_render;

// Draws one frame of width x height cells into the cell grid: the ray-cast scene seen
// by the current Player in the current run's world, the creatures, debris and pickups,
// the first-person sword, then the crosshair, HUD and overlays. Sizes outside
// 1..512 x 1..160 leave the cells as they were.
void render_frame(int width, int height);

// The ray-cast scene of render_frame alone, without the models and the text layer on
// top; false (nothing drawn) for a size out of range.
bool draw_scene_layers(int width, int height);
