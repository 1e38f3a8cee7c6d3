// render_frame at the frame sizes the game meets, from three poses: the start, down a
// long passage, and in the corridor of the first ring facing its gate. The frame budget
// is 33 ms on one core; the targets are 8 ms at 200 x 60 and 33 ms at 512 x 160.
#include <benchmark/benchmark.h>

#include "core/records.h"
#include "game/run_setup.h"
#include "render/frame_render.h"

namespace {

struct Pose {
    float x;
    float z;
    float yaw;
    float pitch;
};

// Start (the new game's own pose), a 24-unit passage, the ring's gate 4 units ahead.
constexpr Pose kPoses[3] = {{0.0f, 3.5f, 0.0f, -0.18f}, {-13.5f, 6.5f, 0.0f, 0.0f}, {0.0f, 149.5f, 0.0f, 0.0f}};

void place(const Pose& pose) {
    new_game(current_run, current_player);
    place_player(current_run, current_player, pose.x, pose.z, pose.yaw, pose.pitch);
}

void render_frame_bench(benchmark::State& state) {
    place(kPoses[state.range(2)]);
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    for (auto _ : state) {
        render_frame(width, height);
        benchmark::DoNotOptimize(cell_grid.frame_cells[0]);
    }
    state.counters["rays"] = static_cast<double>(frame_render.rays_cast);
}

void frame_sizes(benchmark::internal::Benchmark* bench) {
    const int sizes[4][2] = {{80, 24}, {120, 40}, {200, 60}, {512, 160}};
    for (int pose = 0; pose < 3; ++pose) {
        for (const auto& size : sizes) bench->Args({size[0], size[1], pose});
    }
}

BENCHMARK(render_frame_bench)->Apply(frame_sizes)->ArgNames({"w", "h", "pose"})->Unit(benchmark::kMillisecond);

}  // namespace
