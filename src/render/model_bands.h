#pragma once
#include "render/model_raster.h"

// A model pass shared out among the render workers in two steps. First the models (each
// creature, flying bone and pickup, or the sword) are set up on whichever worker is free:
// each is drawn into a raster that records instead of drawing, so its triangles are lit,
// clipped to the near depth and projected, and its strokes projected, once, into the
// model's own run of a fixed command store. Then the frame's rows are cut into bands; each
// band replays every command that reaches its rows, model after model in the pass's order,
// and resolves its rows. Each cell therefore sees exactly the writes, in the same order, that
// it sees when one thread draws the models one after another, and the bytes are the same.

// Most bands a pass is cut into.
constexpr int kMaxModelBands = 128;
// Bands per worker: more bands than workers, so that a worker whose band holds few models
// takes another while the crowded rows are still being drawn.
constexpr int kModelBandsPerWorker = 4;
// Commands the store holds for one pass: enough for the largest world pass (see
// world_models.cpp); a pass that may need more is drawn on the calling thread alone.
constexpr int kModelCommandCapacity = 51200;

// The models of a pass. draw(raster, item, context) draws model `item` (0..count-1) with
// the raster's sink and stroke functions, setting the raster's colour before it uses it;
// most_commands(item) bounds the commands one model can record (two per triangle it emits,
// one per stroke or glyph).
struct ModelPassItems {
    int count;
    void (*draw)(ModelRaster& raster, int item, const void* context);
    int (*most_commands)(int item);
    const void* context;
};

// Bands a pass over `height` rows is cut into with `workers` workers: one band alone for one
// worker (the models are then drawn directly, with nothing recorded), else
// kModelBandsPerWorker per worker, at most one per row and at most kMaxModelBands.
int model_band_count(int height, int workers);

// Clears the buffers of the raster's rows, draws the models and resolves the rows. The
// raster is set up (set_up_model_pass) and not cleared. Afterwards its colour is the one the
// last model that set a colour left (unchanged when none did), as after drawing on one
// thread. Main thread only.
void draw_model_pass_in_bands(ModelRaster& raster, const ModelPassItems& items);

// Draws the models one after another on the calling thread, recording nothing: the drawing
// the banded pass reproduces. For tests and the one-band case.
void draw_model_pass_directly(ModelRaster& raster, const ModelPassItems& items);
