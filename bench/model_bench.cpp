// The model passes on top of the scene: a frame with twelve creatures from 2 to 20 units
// away, the boss, 80 flying bones and 20 coins in view, and the sword mid-swing, against
// the same frame's scene alone. Aim: the models add at most 25 % to the scene's time.
#include <benchmark/benchmark.h>

#include "core/game.h"
#include "core/records.h"
#include "creatures/pose.h"
#include "game/run_setup.h"
#include "render/frame_render.h"
#include "platform/platform.h"
#include "render/model_passes.h"
#include "render/render_workers.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// The benchmark's one game, as the shell owns the game's (too large for a stack).
Game game;

// The new game's own view: from the start point along +z, looking slightly down.
void populate() {
    new_game(game.run, game.player);
    place_player(game.run, game.player, 0.0f, 3.5f, 0.0f, -0.18f);
    game.flow = {};
    float floor = game.run.floor_level;
    for (int i = 0; i < kOrdinaryCreatureSlots; ++i) {
        float distance = 2.0f + 18.0f * static_cast<float>(i) / 11.0f;
        float side = (i % 3 - 1) * 0.25f * distance;  // spread across the view
        Creature& creature = game.run.creatures[i];
        creature = {};
        creature.pos = {side, floor, 3.5f + distance};
        creature.yaw = 3.1415927f;
        creature.walk_phase = 0.7f * static_cast<float>(i);
        creature.level = static_cast<uint8_t>(1 + 8 * i);
        creature.limb_mask = kWholeLimbMask;
        creature.hp = 10;
        creature.active = 1;
    }
    Creature& boss = game.run.creatures[kBossSlot];
    boss = {};
    boss.pos = {0.0f, floor, 3.5f + 18.0f};
    boss.yaw = 3.1415927f;
    boss.level = kBossLevel;
    boss.limb_mask = kWholeLimbMask;
    boss.active = 1;
    Creature rest = {};
    rest.level = 1;
    Pose pose;
    compute_pose(rest, pose);
    for (int i = 0; i < kDebrisSlots; ++i) {
        Debris& piece = game.run.debris[i];
        piece = {};
        float distance = 1.5f + 0.2f * static_cast<float>(i);
        Vec3 at = {static_cast<float>(i % 5 - 2) * 0.3f, floor + 0.2f + 0.01f * static_cast<float>(i % 7),
                   3.5f + distance};
        piece.limb = pose.limbs[i % kLimbCount];
        Vec3 shift = {at.x - piece.limb.p0.x, at.y - piece.limb.p0.y, at.z - piece.limb.p0.z};
        piece.limb.p0 = at;
        piece.limb.p1 = {piece.limb.p1.x + shift.x, piece.limb.p1.y + shift.y, piece.limb.p1.z + shift.z};
        piece.age = 0.05f * static_cast<float>(i);
        piece.active = 1;
    }
    for (int i = 0; i < 20; ++i) {
        game.run.pickups[i] = {static_cast<float>(i % 5 - 2) * 0.35f, floor + 0.35f,
                                  4.5f + 0.6f * static_cast<float>(i / 5), 0.1f * static_cast<float>(i), 1, 2, {0, 0}};
    }
    game.run.attack_cooldown = 0.17f;
}

void frame_with_models(benchmark::State& state) {
    populate();
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    for (auto _ : state) {
        render_frame(game, grid, width, height);
        benchmark::DoNotOptimize(grid.frame_cells[0]);
    }
}

void scene_alone(benchmark::State& state) {
    populate();
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    for (auto _ : state) {
        draw_scene_layers(game, grid, width, height);
        benchmark::DoNotOptimize(grid.frame_cells[0]);
    }
}

// The two model passes alone, over a scene rendered once.
void model_passes(benchmark::State& state) {
    populate();
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    draw_scene_layers(game, grid, width, height);
    for (auto _ : state) {
        draw_model_passes(game, rendered_scene_depths(), grid, width, height);
        benchmark::DoNotOptimize(grid.frame_cells[0]);
    }
    // How much of the frame the models took: cells re-shaded or stroked by them.
    draw_scene_layers(game, grid, width, height);
    draw_model_passes(game, rendered_scene_depths(), grid, width, height);
    int model_cells = 0;
    for (int i = 0; i < width * height; ++i) model_cells += grid.frame_cells[i].style != 0;
    state.counters["model_cells"] = static_cast<double>(model_cells);
}

// The model passes alone again, on 1 or all (threads 0) render workers: the models are set
// up one by one on whichever worker is free, then drawn in bands of rows, four per worker.
void model_passes_on_workers(benchmark::State& state) {
    populate();
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    int asked = static_cast<int>(state.range(2));
    int workers = asked == 0 ? choose_render_worker_count(processor_count(), 0) : asked;
    draw_scene_layers(game, grid, width, height);
    start_render_workers(workers);
    for (auto _ : state) {
        draw_model_passes(game, rendered_scene_depths(), grid, width, height);
        benchmark::DoNotOptimize(grid.frame_cells[0]);
    }
    stop_render_workers();
    state.counters["workers"] = static_cast<double>(workers);
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({200, 60});
    bench->Args({512, 160});
}

BENCHMARK(scene_alone)->Apply(sizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
BENCHMARK(frame_with_models)->Apply(sizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
BENCHMARK(model_passes)->Apply(sizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
BENCHMARK(model_passes_on_workers)
    ->ArgsProduct({{200}, {60}, {1, 2, 4, 0}})
    ->ArgsProduct({{512}, {160}, {1, 2, 4, 0}})
    ->ArgNames({"w", "h", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
