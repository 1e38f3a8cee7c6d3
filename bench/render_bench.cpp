// render_frame at the frame sizes the game meets, from four poses: the start, down a long
// passage, in the corridor of the first ring facing its gate, and the passage again with
// twelve skeletons standing in it; each on 1, 2, 4 and all render workers, with the
// eight-lane (AVX2, where the processor has it) and the four-lane (SSE2) march. The frame
// budget is 33 ms; the aims are 4 ms at 200 x 60 and 16 ms at 512 x 160 with all workers.
// Speed-ups are the ratio of the threads:1 line to the others of the same size and pose.
#include <benchmark/benchmark.h>

#include "core/game.h"
#include "core/records.h"
#include "game/run_setup.h"
#include "platform/platform.h"
#include "render/frame_render.h"
#include "render/ray_caster.h"
#include "render/render_workers.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// The benchmark's one game, as the shell owns the game's (too large for a stack).
Game game;

struct Pose {
    float x;
    float z;
    float yaw;
    float pitch;
    int skeletons;
};

// Start (the new game's own pose), a 24-unit passage, the ring's gate 4 units ahead, the
// passage with skeletons.
constexpr Pose kPoses[4] = {{0.0f, 3.5f, 0.0f, -0.18f, 0},
                            {-13.5f, 6.5f, 0.0f, 0.0f, 0},
                            {0.0f, 149.5f, 0.0f, 0.0f, 0},
                            {-13.5f, 6.5f, 0.0f, 0.0f, 12}};

// Skeletons in two files down the passage, facing the player, 2 to 12.5 units ahead.
void stand_skeletons(const Pose& pose) {
    for (int i = 0; i < pose.skeletons && i < kOrdinaryCreatureSlots; ++i) {
        Creature& creature = game.run.creatures[i];
        creature = {};
        creature.pos = {pose.x + ((i & 1) != 0 ? 0.35f : -0.35f), game.run.floor_level,
                        pose.z + 2.0f + 0.9f * static_cast<float>(i)};
        creature.yaw = 3.1415927f;
        creature.limb_mask = kWholeLimbMask;
        creature.hp = 10;
        creature.active = 1;
        creature.level = 1;
    }
}

void place(const Pose& pose) {
    new_game(game.run, game.player);
    place_player(game.run, game.player, pose.x, pose.z, pose.yaw, pose.pitch);
    stand_skeletons(pose);
}

int worker_count(int64_t asked) { return asked == 0 ? choose_render_worker_count(processor_count(), 0) : static_cast<int>(asked); }

void render_frame_bench(benchmark::State& state) {
    place(kPoses[state.range(2)]);
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    int workers = worker_count(state.range(3));
    if (!select_march_lanes(static_cast<int>(state.range(4)))) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    start_render_workers(workers);
    for (auto _ : state) {
        render_frame(game, grid, width, height);
        benchmark::DoNotOptimize(grid.frame_cells[0]);
    }
    stop_render_workers();
    state.counters["rays"] = static_cast<double>(frame_render_view().rays_cast);
    state.counters["workers"] = static_cast<double>(workers);
}

// threads 0 stands for all processors. The four-lane march is measured on one thread.
void frame_sizes(benchmark::internal::Benchmark* bench) {
    const int sizes[4][2] = {{80, 24}, {120, 40}, {200, 60}, {512, 160}};
    const int threads[4] = {1, 2, 4, 0};
    for (int pose = 0; pose < 4; ++pose) {
        for (const auto& size : sizes) {
            for (int count : threads) bench->Args({size[0], size[1], pose, count, 8});
            bench->Args({size[0], size[1], pose, 1, 4});
        }
    }
}

BENCHMARK(render_frame_bench)
    ->Apply(frame_sizes)
    ->ArgNames({"w", "h", "pose", "threads", "lanes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A player standing still: after the first frame the scene is reused, only the layers
// over it are drawn again.
void render_frame_unchanged_bench(benchmark::State& state) {
    place(kPoses[1]);
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    set_scene_reuse(true);
    render_frame(game, grid, width, height);
    for (auto _ : state) {
        render_frame(game, grid, width, height);
        benchmark::DoNotOptimize(grid.frame_cells[0]);
    }
    state.counters["reused"] = frame_render_view().scene_reused ? 1.0 : 0.0;
    set_scene_reuse(false);
}

BENCHMARK(render_frame_unchanged_bench)
    ->Args({200, 60})
    ->Args({512, 160})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
