// The presenters' share of the 33 ms frame budget: encoding a frame for the console.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "console/cell_frame.h"
#include "console/legacy_sgr.h"
#include "core/records.h"
#include "game/run_setup.h"
#include "game/scripted_walk.h"
#include "platform/platform.h"
#include "render/frame_render.h"
#include "render/render_workers.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// Every cell differs from its neighbours in glyph, colours and style: the worst case.
void fill_worst_frame(int width, int height, uint8_t seed) {
    grid.frame_width = width;
    grid.frame_height = height;
    for (int i = 0; i < width * height; ++i) {
        uint8_t v = static_cast<uint8_t>(i * 37 + seed);
        grid.frame_cells[i] = {static_cast<uint8_t>('!' + i % 90), {v, static_cast<uint8_t>(v + 85), 200},
                                    {static_cast<uint8_t>(255 - v), 40, v}, static_cast<uint8_t>(i & 1)};
    }
}

// The encoded frames, kept here as the game keeps its own.
EscapeFrameText escape_text;
LegacyCells legacy_cells;
LegacySgrFrameText legacy_text;

void BM_EscapeFullFrame(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    fill_worst_frame(width, height, 0);
    for (auto _ : state) {
        encode_escape_frame(grid, escape_text, width, height, false);
        benchmark::DoNotOptimize(escape_text.length);
    }
    state.counters["bytes"] = escape_text.length;
}
BENCHMARK(BM_EscapeFullFrame)->Args({120, 40})->Args({512, 160})->Unit(benchmark::kMillisecond);

void BM_EscapeUnchangedFrame(benchmark::State& state) {
    fill_worst_frame(512, 160, 0);
    encode_escape_frame(grid, escape_text, 512, 160, false);
    for (auto _ : state) {
        encode_escape_frame(grid, escape_text, 512, 160, true);
        benchmark::DoNotOptimize(escape_text.length);
    }
    state.counters["bytes"] = escape_text.length;
}
BENCHMARK(BM_EscapeUnchangedFrame)->Unit(benchmark::kMillisecond);

// The frames of the scripted walk at one size, rendered once and kept for every run.
constexpr int kWalkFrames = 60;

struct RecordedWalk {
    int width = 0;
    int height = 0;
    std::vector<Cell> frames;
};

const RecordedWalk& recorded_walk(int width, int height) {
    static RecordedWalk walk;
    if (walk.width == width && walk.height == height) return walk;
    walk.width = width;
    walk.height = height;
    walk.frames.assign(static_cast<size_t>(width * height * kWalkFrames), Cell{});
    static Game game;  // the walk's own game (too large for a stack)
    new_game(game.run, game.player);
    start_render_workers(choose_render_worker_count(processor_count(), 0));
    for (int frame = 0; frame < kWalkFrames; ++frame) {
        if (frame > 0) scripted_walk_step(game.run, game.player, frame);
        render_frame(game, grid, width, height);
        std::memcpy(&walk.frames[static_cast<size_t>(frame * width * height)], grid.frame_cells,
                    sizeof(Cell) * static_cast<size_t>(width * height));
    }
    stop_render_workers();
    return walk;
}

// One walking frame's changes after the one before, in turn over the walk: bytes a frame
// and encode time, for the game's choice (0) and row order alone (1).
void BM_EscapeWalkFrame(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    FrameEncoding encoding = state.range(2) == 0 ? FrameEncoding::kSmallest : FrameEncoding::kRowOrder;
    const RecordedWalk& walk = recorded_walk(width, height);
    size_t cells = static_cast<size_t>(width * height);
    std::memcpy(grid.sent_cells, walk.frames.data(), sizeof(Cell) * cells);
    int frame = 1;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const Cell* cells_of_frame = &walk.frames[static_cast<size_t>(frame) * cells];
        uint32_t length = encode_frame_changes(cells_of_frame, grid.sent_cells, width, height, true, encoding,
                                               escape_text.bytes);
        bytes += length;
        benchmark::DoNotOptimize(escape_text.bytes[0]);
        frame = frame + 1 < kWalkFrames ? frame + 1 : 1;
        if (frame == 1) {
            state.PauseTiming();
            std::memcpy(grid.sent_cells, walk.frames.data(), sizeof(Cell) * cells);
            state.ResumeTiming();
        }
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EscapeWalkFrame)
    ->ArgNames({"w", "h", "in_order"})
    ->Args({120, 40, 0})
    ->Args({120, 40, 1})
    ->Args({200, 60, 0})
    ->Args({200, 60, 1})
    ->Args({512, 160, 0})
    ->Args({512, 160, 1})
    ->Unit(benchmark::kMillisecond);

void BM_LegacySgrFrame(benchmark::State& state) {
    fill_worst_frame(512, 160, 0);
    for (auto _ : state) {
        fill_legacy_cells(legacy_cells, grid, 512, 160);
        encode_legacy_sgr_frame(legacy_text, legacy_cells, 0, 0, 512, 160);
        benchmark::DoNotOptimize(legacy_text.length);
    }
    state.counters["bytes"] = legacy_text.length;
}
BENCHMARK(BM_LegacySgrFrame)->Unit(benchmark::kMillisecond);

// The attribute array of the Windows legacy presenter alone (before WriteConsoleOutputA).
void BM_FillLegacyCells(benchmark::State& state) {
    fill_worst_frame(512, 160, 0);
    for (auto _ : state) {
        fill_legacy_cells(legacy_cells, grid, 512, 160);
        benchmark::DoNotOptimize(legacy_cells.cells[0]);
    }
}
BENCHMARK(BM_FillLegacyCells)->Unit(benchmark::kMillisecond);

}  // namespace
