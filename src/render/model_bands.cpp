#include "render/model_bands.h"

#include "render/render_workers.h"

namespace {

// The pass being drawn in bands, the context of the band task. Lives for one
// draw_model_pass_in_bands call: written by the main thread before the task is run, read
// by every band; only band 0 writes final_colour.
struct ModelBandJob {
    const ModelRaster* raster;
    ModelPassDrawing drawing;
    const void* context;
    int bands;
    float final_colour[3];
};

// Rows of band `item`: the frame's rows cut into `bands` runs differing by at most one.
void band_rows(int item, int bands, int height, int& first, int& end) {
    first = item * height / bands;
    end = (item + 1) * height / bands;
}

void draw_band(void* context, int item, int /*worker*/) {
    ModelBandJob& job = *static_cast<ModelBandJob*>(context);
    ModelRaster band = *job.raster;
    band_rows(item, job.bands, job.raster->height, band.first_row, band.end_row);
    clear_model_rows(band);
    job.drawing(band, job.context);
    resolve_model_pass(band);
    if (item == 0) {
        for (int c = 0; c < 3; ++c) job.final_colour[c] = band.colour[c];
    }
}

}  // namespace

int model_band_count(int height, int workers) {
    int bands = workers < kMaxModelBands ? workers : kMaxModelBands;
    if (bands > height) bands = height;
    return bands < 1 ? 1 : bands;
}

void draw_model_pass_in_bands(ModelRaster& raster, ModelPassDrawing drawing, const void* context) {
    ModelBandJob job = {&raster, drawing, context, model_band_count(raster.height, render_worker_count()), {}};
    run_render_task({draw_band, &job}, job.bands);
    for (int c = 0; c < 3; ++c) raster.colour[c] = job.final_colour[c];
}
