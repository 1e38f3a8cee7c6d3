#include "render/frame_render.h"

#include "core/records.h"
#include "render/camera.h"
#include "render/cell_shading.h"
#include "render/hud.h"
#include "render/model_passes.h"
#include "render/ray_caster.h"

FrameRender frame_render;

namespace {

constexpr Cell kEmptyCell = {' ', {2, 3, 7}, {2, 3, 7}, 0};

// Where sample k lies inside its cell, as fractions of the cell's width and height.
struct SampleOffset {
    float u;
    float v;
};

constexpr SampleOffset sample_offset(int k) {
    return {(static_cast<float>(k % kSampleColumns) + 0.5f) / 3.0f,
            (static_cast<float>(k / kSampleColumns) + 0.5f) / 5.0f};
}

// Casts the batch of screen points gathered in frame_render's scratch.
void cast_batch(const Camera& camera, int count, RaySample* samples, float* depths) {
    frame_render.rays_cast += static_cast<uint32_t>(count);
    cast_view_rays(camera, count, frame_render.batch_sx, frame_render.batch_sy, samples, depths);
}

// Screen coordinates of one frame: cell positions to the -1..1 range of the view rays.
struct ScreenMap {
    float px;  // 2 / width
    float py;  // 2 / height
    float sx(float column) const { return column * px - 1.0f; }
    float sy(float row) const { return 1.0f - row * py; }
};

void cast_corner_row(RaySample* corners, const Camera& camera, const ScreenMap& screen, int width, int row) {
    float sy = screen.sy(static_cast<float>(row));
    for (int i = 0; i <= width; ++i) {
        frame_render.batch_sx[i] = screen.sx(static_cast<float>(i));
        frame_render.batch_sy[i] = sy;
    }
    cast_batch(camera, width + 1, corners, frame_render.batch_depths);
}

// The centre rays of a cell row; their depths are the row's cell_depth.
void cast_centre_row(const Camera& camera, const ScreenMap& screen, int width, int row) {
    float sy = screen.sy(static_cast<float>(row) + 0.5f);
    for (int column = 0; column < width; ++column) {
        frame_render.batch_sx[column] = screen.sx(static_cast<float>(column) + 0.5f);
        frame_render.batch_sy[column] = sy;
    }
    cast_batch(camera, width, frame_render.centre_row, &frame_render.cell_depth[row * width]);
}

bool same_surface(int32_t surface, const RaySample& a, const RaySample& b, const RaySample& c, const RaySample& d) {
    return a.surface == surface && b.surface == surface && c.surface == surface && d.surface == surface;
}

// Blends the four corner colours bilinearly at each sub-sample; every sample takes the
// shared surface.
void interpolate_samples(CellSample* samples, const RaySample& tl, const RaySample& tr, const RaySample& bl,
                         const RaySample& br) {
    for (int k = 0; k < kCellSamples; ++k) {
        if (k == kCentreSample) continue;
        SampleOffset o = sample_offset(k);
        float left = 1.0f - o.u;
        float top = 1.0f - o.v;
        samples[k] = {(tl.r * left + tr.r * o.u) * top + (bl.r * left + br.r * o.u) * o.v,
                      (tl.g * left + tr.g * o.u) * top + (bl.g * left + br.g * o.u) * o.v,
                      (tl.b * left + tr.b * o.u) * top + (bl.b * left + br.b * o.u) * o.v, tl.surface};
    }
}

void cast_samples(CellSample* samples, const Camera& camera, const ScreenMap& screen, int column, int row) {
    int count = 0;
    for (int k = 0; k < kCellSamples; ++k) {
        if (k == kCentreSample) continue;
        SampleOffset o = sample_offset(k);
        frame_render.batch_sx[count] = screen.sx(static_cast<float>(column) + o.u);
        frame_render.batch_sy[count] = screen.sy(static_cast<float>(row) + o.v);
        ++count;
    }
    CellSample cast[kCellSamples - 1];
    cast_batch(camera, count, cast, frame_render.batch_depths);
    for (int k = 0, i = 0; k < kCellSamples; ++k) {
        if (k != kCentreSample) samples[k] = cast[i++];
    }
}

// One cell, its centre ray already cast: either the corners' blend (all five rays agree
// on the surface) or fourteen more rays, and then the glyph chosen from the samples.
void render_cell(const Camera& camera, const ScreenMap& screen, const RaySample* top, const RaySample* bottom,
                 int column, int row, int width) {
    CellSample samples[kCellSamples];
    samples[kCentreSample] = frame_render.centre_row[column];
    int index = row * width + column;
    Cell& cell = cell_grid.frame_cells[index];
    const RaySample& tl = top[column];
    const RaySample& tr = top[column + 1];
    const RaySample& bl = bottom[column];
    const RaySample& br = bottom[column + 1];
    int32_t centre_surface = samples[kCentreSample].surface;
    if (same_surface(centre_surface, tl, tr, bl, br)) {
        if (centre_surface == kSurfaceNone) {
            cell = kEmptyCell;
            return;
        }
        interpolate_samples(samples, tl, tr, bl, br);
    } else {
        cast_samples(samples, camera, screen, column, row);
    }
    shade_cell(cell, samples, false);
}

void render_scene(int width, int height) {
    Camera camera;
    build_camera(camera, current_player, current_run, static_cast<float>(width) / static_cast<float>(height * 2));
    frame_render.rendered_width = width;
    frame_render.rendered_height = height;
    ScreenMap screen = {2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height)};
    open_patch_table(camera);
    int top = 0;
    cast_corner_row(frame_render.corner_rows[top], camera, screen, width, 0);
    for (int row = 0; row < height; ++row) {
        RaySample* top_corners = frame_render.corner_rows[top];
        RaySample* bottom_corners = frame_render.corner_rows[1 - top];
        cast_corner_row(bottom_corners, camera, screen, width, row + 1);
        cast_centre_row(camera, screen, width, row);
        for (int column = 0; column < width; ++column) {
            render_cell(camera, screen, top_corners, bottom_corners, column, row, width);
        }
        top = 1 - top;
    }
    close_patch_table();
}

bool size_in_range(int width, int height) {
    return width >= 1 && width <= kMaxFrameWidth && height >= 1 && height <= kMaxFrameHeight;
}

}  // namespace

bool draw_scene_layers(int width, int height) {
    bool in_range = size_in_range(width, height);
    // Text drawing clips against this size: a size the grid cannot hold becomes 0 x 0, so
    // that nothing drawn later in the frame can land outside the grid.
    cell_grid.frame_width = in_range ? width : 0;
    cell_grid.frame_height = in_range ? height : 0;
    ray_caster.world = &current_run;
    frame_render.rendered_width = 0;
    frame_render.rendered_height = 0;
    frame_render.rays_cast = 0;
    if (!in_range) return false;
    render_scene(width, height);
    return true;
}

void render_frame(int width, int height) {
    if (!draw_scene_layers(width, height)) return;
    draw_model_passes(width, height);
    draw_hud_and_overlays(width, height);
}
