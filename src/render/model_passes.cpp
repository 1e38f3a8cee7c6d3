// The model passes of a frame, drawn over the scene and under the text layer.
#include "render/model_passes.h"

#include "core/game.h"

namespace {
// The raster both passes use. Process lifetime, main thread only.
ModelRaster frame_raster;
}  // namespace

void draw_model_passes(const Game& game, const SceneDepths& scene, CellGrid& grid, int width, int height) {
    if (scene.width != width || scene.height != height) return;
    frame_raster.scene = scene;
    frame_raster.cells = grid.frame_cells;
    draw_world_models(frame_raster, width, height, game.player, &game.run, 2.0f);
    if (in_play(game) && game.run.health > 0) draw_sword(frame_raster, width, height, game.run.attack_cooldown);
}
