#include "render/frame_render.h"

#include <cstring>

#include "core/game.h"
#include "render/camera.h"
#include "render/cell_shading.h"
#include "render/ray_caster.h"

namespace {

FrameRender frame_render;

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

// Screen coordinates of one frame: cell positions to the -1..1 range of the view rays.
struct ScreenMap {
    float px;  // 2 / width
    float py;  // 2 / height
    float sx(float column) const { return column * px - 1.0f; }
    float sy(float row) const { return 1.0f - row * py; }
};

// The context of the frame's tasks: what every item reads, written by the main thread
// before the tasks are handed out and read-only while they run, and where the items
// write (each row by one worker only).
struct SceneJob {
    Camera camera;
    ScreenMap screen;
    int width;
    int height;
    FrameRender* render;
    Cell* cells;
};

// Casts the batch of screen points gathered in the worker's scratch.
void cast_batch(const SceneJob& job, RowScratch& scratch, int worker, int count, RaySample* samples,
                float* depths) {
    scratch.rays_cast += static_cast<uint32_t>(count);
    cast_view_rays_on(job.camera, worker, count, scratch.batch_sx, scratch.batch_sy, samples, depths);
}

void cast_corner_row(const SceneJob& job, int row, int worker) {
    RowScratch& scratch = job.render->workers[worker];
    float sy = job.screen.sy(static_cast<float>(row));
    for (int i = 0; i <= job.width; ++i) {
        scratch.batch_sx[i] = job.screen.sx(static_cast<float>(i));
        scratch.batch_sy[i] = sy;
    }
    cast_batch(job, scratch, worker, job.width + 1, job.render->corner_rows[row], scratch.batch_depths);
}

// The centre rays of a cell row; their depths are the row's cell_depth.
void cast_centre_row(const SceneJob& job, RowScratch& scratch, int worker, int row) {
    int width = job.width;
    float sy = job.screen.sy(static_cast<float>(row) + 0.5f);
    for (int column = 0; column < width; ++column) {
        scratch.batch_sx[column] = job.screen.sx(static_cast<float>(column) + 0.5f);
        scratch.batch_sy[column] = sy;
    }
    cast_batch(job, scratch, worker, width, scratch.centre_row, &job.render->cell_depth[row * width]);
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

void cast_samples(const SceneJob& job, CellSample* samples, RowScratch& scratch, int worker, int column,
                  int row) {
    int count = 0;
    for (int k = 0; k < kCellSamples; ++k) {
        if (k == kCentreSample) continue;
        SampleOffset o = sample_offset(k);
        scratch.batch_sx[count] = job.screen.sx(static_cast<float>(column) + o.u);
        scratch.batch_sy[count] = job.screen.sy(static_cast<float>(row) + o.v);
        ++count;
    }
    CellSample cast[kCellSamples - 1];
    cast_batch(job, scratch, worker, count, cast, scratch.batch_depths);
    for (int k = 0, i = 0; k < kCellSamples; ++k) {
        if (k != kCentreSample) samples[k] = cast[i++];
    }
}

// One cell, its centre ray already cast: either the corners' blend (all five rays agree
// on the surface) or fourteen more rays, and then the glyph chosen from the samples.
void render_cell(const SceneJob& job, RowScratch& scratch, int worker, int column, int row) {
    const RaySample* top = job.render->corner_rows[row];
    const RaySample* bottom = job.render->corner_rows[row + 1];
    CellSample samples[kCellSamples];
    samples[kCentreSample] = scratch.centre_row[column];
    Cell& cell = job.cells[row * job.width + column];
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
        cast_samples(job, samples, scratch, worker, column, row);
    }
    shade_cell(cell, samples, false);
}

// The frame's three tasks; each item is one row.
void fill_patch_row_task(void*, int row, int) { fill_patch_table_row(row); }

void corner_row_task(void* context, int row, int worker) {
    cast_corner_row(*static_cast<const SceneJob*>(context), row, worker);
}

void cell_row_task(void* context, int row, int worker) {
    const SceneJob& job = *static_cast<const SceneJob*>(context);
    RowScratch& scratch = job.render->workers[worker];
    cast_centre_row(job, scratch, worker, row);
    for (int column = 0; column < job.width; ++column) render_cell(job, scratch, worker, column, row);
}

// Everything the scene is computed from: the frame's size, the camera (the player's pose,
// the ring's radius, the aspect) and the run values the rays read. Together with the
// world's chunks it decides every cell and cell_depth of the scene.
struct SceneKey {
    int32_t width;
    int32_t height;
    Camera camera;
    uint32_t view_radius;
    float floor_level;
    float gate_opening;
};
static_assert(sizeof(SceneKey) == 8 + sizeof(Camera) + 12, "no padding: keys are compared byte for byte");

// The last scene drawn with its inputs, so that an unchanged scene is copied instead of
// cast again. Process lifetime, main thread only; written after every scene that is cast
// while reuse is allowed, and forgotten whenever reuse is switched off.
struct SceneMemory {
    bool valid;
    SceneKey key;
    ChunkCache world;
    Cell cells[kMaxFrameCells];
    float depth[kMaxFrameCells];
};
SceneMemory scene_memory;

SceneKey key_of_scene(const Game& game, int width, int height) {
    SceneKey key;
    std::memset(&key, 0, sizeof key);
    key.width = width;
    key.height = height;
    build_camera(key.camera, game.player, game.run, static_cast<float>(width) / static_cast<float>(height * 2));
    key.view_radius = game.run.view_radius;
    key.floor_level = game.run.floor_level;
    key.gate_opening = game.run.gate_opening;
    return key;
}

// Byte comparisons: a value that changed in any way, even -0 to 0, counts as changed.
bool scene_unchanged(const Game& game, const SceneKey& key) {
    return scene_memory.valid && std::memcmp(&key, &scene_memory.key, sizeof key) == 0 &&
           std::memcmp(&game.run.world, &scene_memory.world, sizeof(ChunkCache)) == 0;
}

void remember_scene(const Game& game, const CellGrid& grid, const SceneKey& key) {
    int cells = key.width * key.height;
    scene_memory.key = key;
    std::memcpy(&scene_memory.world, &game.run.world, sizeof(ChunkCache));
    std::memcpy(scene_memory.cells, grid.frame_cells, sizeof(Cell) * static_cast<size_t>(cells));
    std::memcpy(scene_memory.depth, frame_render.cell_depth, sizeof(float) * static_cast<size_t>(cells));
    scene_memory.valid = true;
}

void restore_scene(CellGrid& grid, const SceneKey& key) {
    int cells = key.width * key.height;
    std::memcpy(grid.frame_cells, scene_memory.cells, sizeof(Cell) * static_cast<size_t>(cells));
    std::memcpy(frame_render.cell_depth, scene_memory.depth, sizeof(float) * static_cast<size_t>(cells));
    frame_render.rendered_width = key.width;
    frame_render.rendered_height = key.height;
}

// The rows are shared out among the render workers: first the patch table, then every
// row of corners, then the cell rows, each of which reads the two corner rows around it.
// Every ray is cast exactly as on one thread, so the frame is the same bit for bit.
void render_scene(const Game& game, CellGrid& grid, int width, int height) {
    SceneJob job;
    build_camera(job.camera, game.player, game.run, static_cast<float>(width) / static_cast<float>(height * 2));
    job.screen = {2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height)};
    job.width = width;
    job.height = height;
    job.render = &frame_render;
    job.cells = grid.frame_cells;
    frame_render.rendered_width = width;
    frame_render.rendered_height = height;
    int workers = render_worker_count();
    for (int worker = 0; worker < workers; ++worker) frame_render.workers[worker].rays_cast = 0;
    run_render_task({fill_patch_row_task, nullptr}, prepare_patch_table(job.camera));
    publish_patch_table();
    run_render_task({corner_row_task, &job}, height + 1);
    run_render_task({cell_row_task, &job}, height);
    close_patch_table();
    for (int worker = 0; worker < workers; ++worker) frame_render.rays_cast += frame_render.workers[worker].rays_cast;
}

bool size_in_range(int width, int height) {
    return width >= 1 && width <= kMaxFrameWidth && height >= 1 && height <= kMaxFrameHeight;
}

}  // namespace

bool draw_scene_layers(const Game& game, CellGrid& grid, int width, int height) {
    bool in_range = size_in_range(width, height);
    // Text drawing clips against this size: a size the grid cannot hold becomes 0 x 0, so
    // that nothing drawn later in the frame can land outside the grid.
    grid.frame_width = in_range ? width : 0;
    grid.frame_height = in_range ? height : 0;
    set_view_world(&game.run);
    frame_render.rendered_width = 0;
    frame_render.rendered_height = 0;
    frame_render.rays_cast = 0;
    frame_render.scene_reused = false;
    if (!in_range) return false;
    if (!frame_render.reuse_unchanged_scene) {
        scene_memory.valid = false;
        render_scene(game, grid, width, height);
    } else {
        SceneKey key = key_of_scene(game, width, height);
        frame_render.scene_reused = scene_unchanged(game, key);
        if (frame_render.scene_reused) {
            restore_scene(grid, key);
        } else {
            render_scene(game, grid, width, height);
            remember_scene(game, grid, key);
        }
    }
    return true;
}

const FrameRender& frame_render_view() { return frame_render; }

SceneDepths rendered_scene_depths() {
    return {frame_render.cell_depth, frame_render.rendered_width, frame_render.rendered_height};
}

void set_scene_reuse(bool allowed) { frame_render.reuse_unchanged_scene = allowed; }
