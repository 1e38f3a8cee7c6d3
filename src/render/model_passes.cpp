// The model passes of a frame, drawn over the scene and under the text layer.
#include "render/model_passes.h"

#include "core/game_flow.h"
#include "render/frame_render.h"

ModelRaster frame_raster;

void draw_model_passes(int width, int height) {
    if (frame_render.rendered_width != width || frame_render.rendered_height != height) return;
    draw_world_models(frame_raster, width, height, current_player, &current_run, 2.0f);
    bool in_play = !game_flow.shop_open && game_flow.menu_screen == kMenuNone;
    if (in_play && current_run.escaped == 0 && current_run.health > 0) {
        draw_sword(frame_raster, width, height, current_run.attack_cooldown);
    }
}
