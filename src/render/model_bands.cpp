#include "render/model_bands.h"

#include <limits>

#include "render/render_workers.h"

namespace {

// Most models one pass may have (the world pass has 167); a pass with more is drawn on the
// calling thread alone.
constexpr int kMaxModelPassItems = 256;

// The recorded models of the pass being drawn. Process lifetime; between the two steps of a
// pass each model's list and summary are written only by the worker that sets the model up,
// and read by every band after the set-up step has ended.
struct ModelCommandStore {
    ModelCommand commands[kModelCommandCapacity];
    ModelCommandList lists[kMaxModelPassItems];
    float colour_left[kMaxModelPassItems][3];  // not a number when the model set no colour
    int32_t first_row[kMaxModelPassItems];     // the rows [first_row, end_row) its commands touch
    int32_t end_row[kMaxModelPassItems];
};
ModelCommandStore model_commands;

// The pass being drawn, the context of both its tasks. Lives for one
// draw_model_pass_in_bands call: written by the main thread before the tasks run,
// read-only while they run.
struct ModelBandJob {
    const ModelRaster* raster;
    const ModelPassItems* items;
    int bands;
};

bool is_number(float value) { return value == value; }

// Gives each model its run of the store, in the pass's order. False when the runs do not fit.
bool share_out_store(const ModelPassItems& items) {
    if (items.count > kMaxModelPassItems) return false;
    int used = 0;
    for (int item = 0; item < items.count; ++item) {
        int most = items.most_commands(item);
        if (most < 0 || most > kModelCommandCapacity - used) return false;
        model_commands.lists[item] = {&model_commands.commands[used], most, 0, 0};
        used += most;
    }
    return true;
}

// Sets up one model: its drawing is recorded, starting from a colour that is not a number so
// that a model that sets its colour is told apart from one that does not.
void record_model(void* context, int item, int /*worker*/) {
    const ModelBandJob& job = *static_cast<const ModelBandJob*>(context);
    ModelRaster model = *job.raster;
    for (float& channel : model.colour) channel = std::numeric_limits<float>::quiet_NaN();
    ModelCommandList& list = model_commands.lists[item];
    model.recording = &list;
    job.items->draw(model, item, job.items->context);
    for (int c = 0; c < 3; ++c) model_commands.colour_left[item][c] = model.colour[c];
    int first = model.height;
    int end = 0;
    for (int i = 0; i < list.count; ++i) {
        const ModelCommand& command = list.commands[i];
        if (command.first_row < first) first = command.first_row;
        if (command.end_row > end) end = command.end_row;
    }
    model_commands.first_row[item] = first;
    model_commands.end_row[item] = end;
}

// Rows of band `item`: the frame's rows cut into `bands` runs differing by at most one.
void band_rows(int item, int bands, int height, int& first, int& end) {
    first = item * height / bands;
    end = (item + 1) * height / bands;
}

void draw_band(void* context, int item, int /*worker*/) {
    const ModelBandJob& job = *static_cast<const ModelBandJob*>(context);
    ModelRaster band = *job.raster;
    band.recording = nullptr;
    band_rows(item, job.bands, job.raster->height, band.first_row, band.end_row);
    clear_model_rows(band);
    for (int model = 0; model < job.items->count; ++model) {
        if (model_commands.end_row[model] <= band.first_row || model_commands.first_row[model] >= band.end_row) continue;
        const ModelCommandList& list = model_commands.lists[model];
        replay_model_commands(band, list.commands, list.count);
    }
    resolve_model_pass(band);
}

bool any_dropped(const ModelPassItems& items) {
    for (int item = 0; item < items.count; ++item) {
        if (model_commands.lists[item].dropped != 0) return true;
    }
    return false;
}

// The colour the last model that set one left, as drawing them one after another leaves it.
void take_colour_left(ModelRaster& raster, const ModelPassItems& items) {
    for (int item = items.count - 1; item >= 0; --item) {
        const float* colour = model_commands.colour_left[item];
        if (!is_number(colour[0])) continue;
        for (int c = 0; c < 3; ++c) raster.colour[c] = colour[c];
        return;
    }
}

}  // namespace

int model_band_count(int height, int workers) {
    if (workers <= 1) return 1;
    int bands = workers < kMaxModelBands / kModelBandsPerWorker ? workers * kModelBandsPerWorker : kMaxModelBands;
    if (bands > height) bands = height;
    return bands < 1 ? 1 : bands;
}

void draw_model_pass_directly(ModelRaster& raster, const ModelPassItems& items) {
    raster.recording = nullptr;
    clear_model_rows(raster);
    for (int item = 0; item < items.count; ++item) items.draw(raster, item, items.context);
    resolve_model_pass(raster);
}

void draw_model_pass_in_bands(ModelRaster& raster, const ModelPassItems& items) {
    int bands = model_band_count(raster.height, render_worker_count());
    if (bands <= 1 || !share_out_store(items)) {
        draw_model_pass_directly(raster, items);
        return;
    }
    ModelBandJob job = {&raster, &items, bands};
    run_render_task({record_model, &job}, items.count);
    if (any_dropped(items)) {
        // A model recorded more than its bound: draw the pass as one thread would instead.
        draw_model_pass_directly(raster, items);
        return;
    }
    run_render_task({draw_band, &job}, bands);
    take_colour_left(raster, items);
}
