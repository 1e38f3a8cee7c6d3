/*
 * Times turning a grid of cells into console output: a full encode at two sizes, a repeat encode
 * of an unchanged grid, and the filling of legacy_cells. Each benchmark fills the shared cell_grid
 * before its timed loop, then repeats one call on it.
 */
#include <benchmark/benchmark.h>

#include "shell/cell_frame.h"

namespace {

// Fills the grid with a busy frame: every cell differs in glyph and colour from its
// neighbour, the costliest case for the encoder.
void fill_busy_frame(int width, int height, uint8_t salt) {
    cell_grid.frame_width = width;
    cell_grid.frame_height = height;
    for (int i = 0; i < width * height; ++i) {
        // The cast wraps at 256, so with salt 0 cell 37 gets 259 - 256 = 3; neighbours in a row
        // still differ by 7.
        uint8_t v = static_cast<uint8_t>(i * 7 + salt);
        cell_grid.frame_cells[i] = Cell{static_cast<uint8_t>('!' + i % 90), {v, static_cast<uint8_t>(v + 1), 3},
                                        {5, static_cast<uint8_t>(v / 2), 10}, static_cast<uint8_t>(i & 1)};
    }
}

void BM_EncodeFullFrame(benchmark::State& state) {
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    fill_busy_frame(width, height, 0);
    for (auto _ : state) {
        encode_escape_frame(width, height, false);
        benchmark::DoNotOptimize(text_buffer.length);
    }
    state.counters["bytes"] = text_buffer.length;
}
BENCHMARK(BM_EncodeFullFrame)->Args({200, 60})->Args({512, 160})->Unit(benchmark::kMillisecond);

void BM_EncodeUnchangedFrame(benchmark::State& state) {
    fill_busy_frame(512, 160, 0);
    // One untimed encode with false goes first, so that the timed calls find this same grid
    // already encoded.
    encode_escape_frame(512, 160, false);
    for (auto _ : state) {
        encode_escape_frame(512, 160, true);
        benchmark::DoNotOptimize(text_buffer.length);
    }
}
BENCHMARK(BM_EncodeUnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_FillLegacyCells(benchmark::State& state) {
    fill_busy_frame(512, 160, 0);
    for (auto _ : state) {
        fill_legacy_cells(512, 160);
        benchmark::DoNotOptimize(legacy_cells[0]);
    }
}
BENCHMARK(BM_FillLegacyCells)->Unit(benchmark::kMillisecond);

}  // namespace
