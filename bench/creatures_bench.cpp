// One creature sub-step in a busy moment: twelve skeletons chasing the player from 3 to 6
// units away (each with a sight line, a turn and a walk test) and all 80 debris pieces
// flying. Each iteration starts again from the same state, so the work stays the same.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "core/scalar_math.h"
#include "creatures/creature_table.h"
#include "creatures/creature_update.h"
#include "creatures/pose.h"
#include "game/run_setup.h"
#include "world/world_queries.h"

namespace {

// The benchmark's one game, as the shell owns the game's (too large for a stack).
Game game;

// Open ground over the streamed window, so that every creature sees the player.
void open_the_ground(RunState& run) {
    for (Chunk& chunk : run.world.chunks) {
        for (FieldSample& s : chunk.samples) s = {3.0f, 5.0f};
    }
}

RunState busy_start;

void set_up_busy_level() {
    new_game(game.run, game.player);
    open_the_ground(game.run);
    game.run.spawn_timer = 1000.0f;
    const Player& p = game.player;
    for (int slot = 0; slot < kOrdinaryCreatureSlots; ++slot) {
        float angle = 0.5236f * static_cast<float>(slot);
        float r = 3.0f + 0.25f * static_cast<float>(slot);
        float x = p.pos.x + fast_sin(angle) * r;
        float z = p.pos.z + fast_cos(angle) * r;
        place_creature(game.run, slot, x, z, game.run.floor_level, angle + 3.1415927f, 5);
    }
    Pose pose;
    compute_pose(game.run.creatures[0], pose);
    for (int i = 0; i < kDebrisSlots; ++i) {
        Debris& d = game.run.debris[i];
        d = {};
        d.limb = pose.limbs[i % kLimbCount];
        d.velocity = {0.5f, 2.0f, -0.4f};
        d.spin = 3.0f;
        d.active = 1;
    }
    std::memcpy(static_cast<void*>(&busy_start), &game.run, sizeof game.run);
}

void BM_UpdateCreaturesTwelveChasingEightyDebris(benchmark::State& state) {
    set_up_busy_level();
    const WorldView world = world_view(game.run);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(static_cast<void*>(&game.run), &busy_start, offsetof(RunState, view_radius));
        state.ResumeTiming();
        update_creatures(game.run, world, game.player, game.run.floor_level, 0.04f);
        benchmark::DoNotOptimize(game.run.creatures[0].pos);
    }
    // How many of the twelve closed in on the player in the step (all, when chasing).
    int closer = 0;
    for (int slot = 0; slot < kOrdinaryCreatureSlots; ++slot) {
        const Vec3 a = busy_start.creatures[slot].pos;
        const Vec3 b = game.run.creatures[slot].pos;
        const Vec3 p = game.player.pos;
        closer += distance_sq(b.x, b.z, p.x, p.z) < distance_sq(a.x, a.z, p.x, p.z);
    }
    state.counters["chasing"] = closer;
}
BENCHMARK(BM_UpdateCreaturesTwelveChasingEightyDebris)->Unit(benchmark::kNanosecond);

}  // namespace
