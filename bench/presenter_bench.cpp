// The presenters' share of the 33 ms frame budget: encoding a frame for the console.
#include <benchmark/benchmark.h>

#include "console/cell_frame.h"
#include "console/legacy_sgr.h"

namespace {

// Every cell differs from its neighbours in glyph, colours and style: the worst case.
void fill_worst_frame(int width, int height, uint8_t seed) {
    cell_grid.frame_width = width;
    cell_grid.frame_height = height;
    for (int i = 0; i < width * height; ++i) {
        uint8_t v = static_cast<uint8_t>(i * 37 + seed);
        cell_grid.frame_cells[i] = {static_cast<uint8_t>('!' + i % 90), {v, static_cast<uint8_t>(v + 85), 200},
                                    {static_cast<uint8_t>(255 - v), 40, v}, static_cast<uint8_t>(i & 1)};
    }
}

void BM_EscapeFullFrame(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    fill_worst_frame(width, height, 0);
    for (auto _ : state) {
        encode_escape_frame(width, height, false);
        benchmark::DoNotOptimize(text_buffer.length);
    }
    state.counters["bytes"] = text_buffer.length;
}
BENCHMARK(BM_EscapeFullFrame)->Args({120, 40})->Args({512, 160})->Unit(benchmark::kMillisecond);

void BM_EscapeUnchangedFrame(benchmark::State& state) {
    fill_worst_frame(512, 160, 0);
    encode_escape_frame(512, 160, false);
    for (auto _ : state) {
        encode_escape_frame(512, 160, true);
        benchmark::DoNotOptimize(text_buffer.length);
    }
    state.counters["bytes"] = text_buffer.length;
}
BENCHMARK(BM_EscapeUnchangedFrame)->Unit(benchmark::kMillisecond);

void BM_LegacySgrFrame(benchmark::State& state) {
    fill_worst_frame(512, 160, 0);
    for (auto _ : state) {
        fill_legacy_cells(512, 160);
        encode_legacy_sgr_frame(0, 0, 512, 160);
        benchmark::DoNotOptimize(text_buffer.length);
    }
    state.counters["bytes"] = text_buffer.length;
}
BENCHMARK(BM_LegacySgrFrame)->Unit(benchmark::kMillisecond);

// The attribute array of the Windows legacy presenter alone (before WriteConsoleOutputA).
void BM_FillLegacyCells(benchmark::State& state) {
    fill_worst_frame(512, 160, 0);
    for (auto _ : state) {
        fill_legacy_cells(512, 160);
        benchmark::DoNotOptimize(legacy_cells[0]);
    }
}
BENCHMARK(BM_FillLegacyCells)->Unit(benchmark::kMillisecond);

}  // namespace
