// One frame's game update in play (W held, seven sub-steps of a 0.25 s frame) and one
// movement sub-step, with input from a quiet in-memory table: the cost of the 256-key
// poll, the dispatch, the streaming checks and the movement queries. Budget: a small
// part of the 33 ms frame.
#include <benchmark/benchmark.h>

#include "core/game.h"
#include "core/records.h"
#include "game/game_hooks.h"
#include "game/game_update.h"
#include "game/movement.h"
#include "game/run_setup.h"
#include "platform/input_focus.h"

namespace {

// The benchmark's one game, as the shell owns the game's (too large for a stack).
Game game;

int bench_window;
bool no_records(uint32_t* count) {
    *count = 0;
    return true;
}
bool read_none(InputRecord*, uint32_t, uint32_t* count) {
    *count = 0;
    return true;
}
WindowHandle the_window() { return &bench_window; }
bool w_held(uint32_t code) { return code == 87; }
bool engage(WindowHandle) { return false; }
void release() {}
bool track(int32_t* dx, int32_t* dy) {
    *dx = 1;
    *dy = 0;
    return true;
}
WindowHandle none() { return nullptr; }

constexpr InputSystem kQuietInput = {no_records, read_none, the_window, the_window, w_held,
                                     engage,     release,   track,      none};

void start_playing() {
    input_system = &kQuietInput;
    set_focus_windows(&bench_window, &bench_window);
    game.flow = {};
    game_hooks = {};
    new_game(game.run, game.player);
}

// Each frame starts again at the start point, so the streamed window stays the same and
// no chunk generation is timed here.
void BM_GameUpdateFrameInPlay(benchmark::State& state) {
    start_playing();
    Player start = game.player;
    for (auto _ : state) {
        game.player = start;
        game_update(game, 0.25f);
        benchmark::DoNotOptimize(game.player.pos);
    }
    input_system = &no_input_system();
}
BENCHMARK(BM_GameUpdateFrameInPlay)->Unit(benchmark::kMicrosecond);

void BM_MovePlayerRunningStep(benchmark::State& state) {
    start_playing();
    uint8_t keys[256] = {};
    keys[87] = 1;
    keys[16] = 1;
    Player start = game.player;
    for (auto _ : state) {
        game.player = start;
        move_player(game.run, game.player, keys, 0.04f);
        benchmark::DoNotOptimize(game.player.pos);
    }
    input_system = &no_input_system();
}
BENCHMARK(BM_MovePlayerRunningStep)->Unit(benchmark::kMicrosecond);

}  // namespace
