#pragma once
#include "render/model_raster.h"

// A model pass shared out among the render workers by bands of cell rows. Every band runs
// the pass's whole drawing (the same triangles and strokes in the same order) into a copy of
// the raster clipped to its rows, then resolves its rows; each cell therefore sees exactly
// the writes it sees when one thread draws the frame, and the bytes are the same.

// Most bands a pass is cut into.
constexpr int kMaxModelBands = 64;

// Draws a pass's models into `band` (a raster clipped to some rows); context is handed on.
using ModelPassDrawing = void (*)(ModelRaster& band, const void* context);

// Bands a pass over `height` rows is cut into with `workers` workers: one per worker (more
// bands would repeat the drawing more often for little better balance), at most one per row.
int model_band_count(int height, int workers);

// Clears the buffers of the raster's rows, draws and resolves them, in bands on the render
// workers. The raster is set up (set_up_model_pass) and not cleared; afterwards it holds the
// colour the drawing left, as after drawing on one thread. Main thread only.
void draw_model_pass_in_bands(ModelRaster& raster, ModelPassDrawing drawing, const void* context);
