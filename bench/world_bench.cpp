// Speed of the world: the level start, one window change (the player crossing a chunk
// line; budget: well inside one 33 ms frame) and the queries the game asks most.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "game/run_setup.h"
#include "world/chunk_cache.h"
#include "world/world_queries.h"

namespace {

// The benchmark's one game, as the shell owns the game's (too large for a stack).
Game game;

void BM_LevelStart(benchmark::State& state) {
    for (auto _ : state) {
        new_game(game.run, game.player);
        benchmark::DoNotOptimize(game.run.world.world_rng);
    }
}
BENCHMARK(BM_LevelStart)->Unit(benchmark::kMillisecond);

// The player walks east along z = 3.5 and crosses the chunk line where the window's east
// bound moves: six new chunks enter, six leave.
void BM_WindowChange(benchmark::State& state) {
    static ChunkCache base;
    new_game(game.run, game.player);
    std::memcpy(static_cast<void*>(&base), &game.run.world, sizeof base);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(static_cast<void*>(&game.run.world), &base, sizeof base);
        state.ResumeTiming();
        stream_world(game.run.world, 2.0f, kStartZ, 25);  // floor(32) >> 4 = 2: new column
        benchmark::DoNotOptimize(game.run.world.window_x1);
    }
}
BENCHMARK(BM_WindowChange)->Unit(benchmark::kMillisecond);

// The largest window (view radius 33: 6 x 6 chunks) moving by one chunk column.
void BM_WindowChangeLargest(benchmark::State& state) {
    static ChunkCache base;
    new_game(game.run, game.player);
    stream_world(game.run.world, kStartX, kStartZ, 33);
    std::memcpy(static_cast<void*>(&base), &game.run.world, sizeof base);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(static_cast<void*>(&game.run.world), &base, sizeof base);
        state.ResumeTiming();
        stream_world(game.run.world, 10.0f, kStartZ, 33);  // floor(48) >> 4 = 3: new column
        benchmark::DoNotOptimize(game.run.world.window_x1);
    }
}
BENCHMARK(BM_WindowChangeLargest)->Unit(benchmark::kMillisecond);

void BM_StreamWorldUnchanged(benchmark::State& state) {
    new_game(game.run, game.player);
    for (auto _ : state) {
        stream_world(game.run.world, 0.5f, kStartZ, 25);
        benchmark::DoNotOptimize(game.run.world.window_x1);
    }
}
BENCHMARK(BM_StreamWorldUnchanged);

// Across the start corridor into the cross passage and beyond: a typical sight line.
void BM_LineOfSight(benchmark::State& state) {
    new_game(game.run, game.player);
    WorldView world = world_view(game.run);
    Vec3 from = game.player.pos;
    Vec3 to{0.0f, 1.2f, 12.0f};
    for (auto _ : state) benchmark::DoNotOptimize(line_of_sight(world, from, to, 0.0f));
}
BENCHMARK(BM_LineOfSight);

// A sight line straight into the closed end of the corridor: blocked after a few steps.
void BM_LineOfSightBlocked(benchmark::State& state) {
    new_game(game.run, game.player);
    WorldView world = world_view(game.run);
    Vec3 from = game.player.pos;
    Vec3 to{0.0f, 1.2f, -6.0f};
    for (auto _ : state) benchmark::DoNotOptimize(line_of_sight(world, from, to, 0.0f));
}
BENCHMARK(BM_LineOfSightBlocked);

// Near a wall, where all nine clearance probes run.
void BM_WalkableNearWall(benchmark::State& state) {
    new_game(game.run, game.player);
    WorldView world = world_view(game.run);
    for (auto _ : state) benchmark::DoNotOptimize(walkable(world, 0.3f, 3.3f));
}
BENCHMARK(BM_WalkableNearWall);

void BM_WalkableOpen(benchmark::State& state) {
    new_game(game.run, game.player);
    WorldView world = world_view(game.run);
    for (auto _ : state) benchmark::DoNotOptimize(walkable(world, 0.0f, 5.9f));
}
BENCHMARK(BM_WalkableOpen);

// A key anchor 6 m down the corridor in front of the player: visible, so every sample of
// the line is tested.
void BM_HiddenFromPlayerVisible(benchmark::State& state) {
    new_game(game.run, game.player);
    WorldView world = world_view(game.run);
    for (auto _ : state) benchmark::DoNotOptimize(hidden_from_player(world, game.player, 0.0f, 9.5f, 0.0f));
}
BENCHMARK(BM_HiddenFromPlayerVisible);

void BM_HiddenFromPlayerBehind(benchmark::State& state) {
    new_game(game.run, game.player);
    WorldView world = world_view(game.run);
    for (auto _ : state) benchmark::DoNotOptimize(hidden_from_player(world, game.player, 0.0f, -3.0f, 0.0f));
}
BENCHMARK(BM_HiddenFromPlayerBehind);

}  // namespace
