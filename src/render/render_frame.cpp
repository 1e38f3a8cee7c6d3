// render_frame (frame_render.h): the frame's layers in order. Kept apart from the scene,
// whose depths the model passes read, so that the scene does not call back into them.
#include "render/frame_render.h"
#include "render/hud.h"
#include "render/model_passes.h"

void render_frame(const Game& game, CellGrid& grid, int width, int height) {
    if (!draw_scene_layers(game, grid, width, height)) return;
    draw_model_passes(game, rendered_scene_depths(), grid, width, height);
    draw_hud_and_overlays(grid, game, width, height);
}
