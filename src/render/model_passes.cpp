// The model passes of a frame, drawn over the scene and under the text layer.
#include "render/model_passes.h"

#include "core/game.h"
#include "render/frame_render.h"

namespace {
// The raster both passes use. Process lifetime, main thread only.
ModelRaster frame_raster;
}  // namespace

void draw_model_passes(const Game& game, int width, int height) {
    if (frame_render.rendered_width != width || frame_render.rendered_height != height) return;
    draw_world_models(frame_raster, width, height, game.player, &game.run, 2.0f);
    if (in_play(game) && game.run.health > 0) draw_sword(frame_raster, width, height, game.run.attack_cooldown);
}
