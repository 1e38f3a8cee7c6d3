#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/cell_frame.h"
#include "core/game.h"
#include "core/records.h"
#include "game/run_setup.h"
#include "platform/platform.h"
#include "render/frame_render.h"
#include "render/ray_caster.h"
#include "render/render_workers.h"
#include "test_game.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// Stops the pool when a test ends, whatever it started.
struct PoolGuard {
    ~PoolGuard() { stop_render_workers(); }
};

// ---------------------------------------------------------------------------------
// The pool on its own

// What a task saw, handed to its items as the task's context: which worker ran each
// item, and how often each item ran.
struct TaskLog {
    std::atomic<int> runs[1000];
    std::atomic<int> worker_of[1000];
    std::atomic<int> bad_worker;
    void clear() {
        for (auto& run : runs) run.store(0);
        for (auto& worker : worker_of) worker.store(-1);
        bad_worker.store(0);
    }
};

void logging_task(void* context, int item, int worker) {
    TaskLog& log = *static_cast<TaskLog*>(context);
    log.runs[item].fetch_add(1);
    log.worker_of[item].store(worker);
    if (worker < 0 || worker >= render_worker_count()) log.bad_worker.fetch_add(1);
}

TEST(RenderWorkers, EveryItemRunsOnceOnAWorkerOfThePool) {
    PoolGuard guard;
    struct Case {
        int workers;
        int expected_workers;
        int items;
    };
    const Case cases[] = {{1, 1, 10}, {4, 4, 0}, {4, 4, 1}, {4, 4, 3}, {7, 7, 1000},
                          {0, 1, 5},  {-3, 1, 5}, {kMaxRenderWorkers + 9, kMaxRenderWorkers, 200}};
    static TaskLog logs[2];
    for (const Case& c : cases) {
        start_render_workers(c.workers);
        ASSERT_EQ(render_worker_count(), c.expected_workers) << c.workers;
        // Several tasks in a row on the same pool, each with a context of its own: each
        // context sees only its own task's items.
        for (int round = 0; round < 4; ++round) {
            TaskLog& log = logs[round % 2];
            TaskLog& other = logs[1 - round % 2];
            log.clear();
            other.clear();
            run_render_task({logging_task, &log}, c.items);
            for (int item = 0; item < 1000; ++item) {
                ASSERT_EQ(log.runs[item].load(), item < c.items ? 1 : 0) << c.workers << " item " << item;
                ASSERT_EQ(other.runs[item].load(), 0) << c.workers << " item " << item;
            }
            EXPECT_EQ(log.bad_worker.load(), 0);
        }
    }
    stop_render_workers();
    EXPECT_EQ(render_worker_count(), 1);
    stop_render_workers();  // stopping twice is harmless
    logs[0].clear();
    run_render_task({logging_task, &logs[0]}, 4);
    for (int item = 0; item < 4; ++item) EXPECT_EQ(logs[0].worker_of[item].load(), 0) << "alone on the caller";
}

// Items that each take a while end up on more than one worker.
void slow_task(void* context, int item, int worker) {
    volatile uint32_t spin = 0;
    for (int i = 0; i < 200000; ++i) spin = spin + static_cast<uint32_t>(i);
    logging_task(context, item, worker);
}

TEST(RenderWorkers, HelpersTakeShareOfTheItems) {
    PoolGuard guard;
    start_render_workers(4);
    static TaskLog log;
    bool shared = false;
    // A busy machine may let the caller take every item of a task; some round shares.
    for (int round = 0; round < 50 && !shared; ++round) {
        log.clear();
        run_render_task({slow_task, &log}, 64);
        for (int item = 0; item < 64; ++item) shared = shared || log.worker_of[item].load() != 0;
    }
    EXPECT_TRUE(shared);
}

TEST(RenderWorkers, CountFollowsTheOverrideElseTheProcessors) {
    struct Case {
        int processors;
        int override_count;
        int expected;
    };
    const Case cases[] = {{8, 0, 8},     {8, 3, 3},  {1, 0, 1}, {1, 6, 6}, {0, 0, 1}, {-2, 0, 1},
                          {8, 33, 8},    {64, 0, kMaxRenderWorkers}, {8, kMaxRenderWorkers, kMaxRenderWorkers},
                          {8, -1, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(choose_render_worker_count(c.processors, c.override_count), c.expected)
            << c.processors << " processors, override " << c.override_count;
    }
    EXPECT_GE(processor_count(), 1);
}

void set_thread_variable(const char* value) {
#ifdef _WIN32
    _putenv_s("GLIMMERHOLT_RENDER_THREADS", value);
#else
    if (value[0] == '\0') {
        unsetenv("GLIMMERHOLT_RENDER_THREADS");
    } else {
        setenv("GLIMMERHOLT_RENDER_THREADS", value, 1);
    }
#endif
}

TEST(RenderWorkers, ThreadVariableIsReadAsAWholeNumber) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {{"", 0},   {"1", 1},   {"6", 6},     {"16", 16},          {"1024", 1024},
                          {"1025", 0}, {"0", 0}, {"-2", 0},    {"4x", 0},           {" 4", 0},
                          {"3.5", 0}, {"99999999999999999999", 0}};
    for (const Case& c : cases) {
        set_thread_variable(c.value);
        EXPECT_EQ(render_threads_requested(), c.expected) << '"' << c.value << '"';
    }
    set_thread_variable("");
}

// ---------------------------------------------------------------------------------
// The frame on many workers and in both march widths

// A small xorshift for the poses: the same poses on every run.
struct PoseRng {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    float between(float low, float high) { return low + (high - low) * unit(); }
};

// Places where the poses are drawn around: the start, the maze's passages and walls, the
// corridors at the three rings (with the ring at its radius and the gate part open), the
// open land beyond the last ring, and a place beyond the march's integer cell range.
struct Anchor {
    float x;
    float z;
    float ring_radius;
    float spread;  // poses lie up to this far from the anchor
};
constexpr Anchor kAnchors[] = {{0.0f, 3.5f, 150.0f, 2.0f},    {-13.5f, 6.5f, 150.0f, 4.0f},
                               {7.0f, -21.0f, 150.0f, 6.0f},  {0.0f, 149.5f, 150.0f, 1.5f},
                               {-60.0f, 140.0f, 150.0f, 3.0f}, {0.0f, 499.0f, 500.0f, 1.5f},
                               {0.3f, 998.5f, 1000.0f, 2.0f}, {2.0f, 1012.0f, 1000.0f, 5.0f},
                               {1.5e6f, -1.2e6f, 0.0f, 2.0f}};

// The result of one render: what the comparison needs.
struct Rendered {
    Cell cells[kMaxFrameCells];
    float depth[kMaxFrameCells];
    uint32_t rays;
};
Rendered reference_frame;

void render_with(Game& game, int workers, int lanes, int width, int height) {
    start_render_workers(workers);
    ASSERT_TRUE(select_march_lanes(lanes));
    render_frame(game, grid, width, height);
}

bool processor_has_avx2() {
    int before = 4;
    bool has = select_march_lanes(8);
    select_march_lanes(before);
    return has;
}

// Frame sizes mostly small (the test must stay quick under the sanitizers), with the
// extremes and some large ones among them.
void pick_size(PoseRng& rng, int pose, int& width, int& height) {
    if (pose % 135 == 0) {
        width = kMaxFrameWidth;
        height = kMaxFrameHeight;
    } else if (pose % 45 == 1) {
        width = 1;
        height = 1;
    } else {
        float shrink = rng.unit();
        shrink = shrink * shrink * shrink * shrink;
        width = 1 + static_cast<int>(shrink * (kMaxFrameWidth - 1) * rng.unit() + rng.unit() * 30.0f);
        height = 1 + static_cast<int>(shrink * (kMaxFrameHeight - 1) * rng.unit() + rng.unit() * 12.0f);
    }
}

TEST(ThreadedFrame, EveryWorkerCountAndMarchWidthDrawTheSameFrame) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    PoolGuard guard;
    const bool wide = processor_has_avx2();
    if (!wide) std::printf("note: no AVX2 here, only the four-lane march is compared\n");
    PoseRng rng = {0x9E3779B9u};
    constexpr int kPosesPerAnchor = 30;
    int pose = 0;
    int compared_cells = 0;
    for (const Anchor& anchor : kAnchors) {
        new_game(game.run, game.player);
        place_player(game.run, game.player, anchor.x, anchor.z, 0.0f, 0.0f);
        game.run.ring_radius = anchor.ring_radius;
        for (int i = 0; i < kPosesPerAnchor; ++i, ++pose) {
            game.player.pos.x = anchor.x + rng.between(-anchor.spread, anchor.spread);
            game.player.pos.z = anchor.z + rng.between(-anchor.spread, anchor.spread);
            game.player.yaw = rng.between(-3.2f, 3.2f);
            game.player.pitch = rng.between(-1.5f, 1.5f);
            game.run.gate_opening = rng.unit() < 0.3f ? rng.between(0.0f, 3.0f) : 0.0f;
            int width = 0;
            int height = 0;
            pick_size(rng, pose, width, height);
            render_with(game, 1, 4, width, height);
            int cells = width * height;
            std::memcpy(reference_frame.cells, grid.frame_cells, sizeof(Cell) * cells);
            std::memcpy(reference_frame.depth, frame_render_view().cell_depth, sizeof(float) * cells);
            reference_frame.rays = frame_render_view().rays_cast;
            // Every pose on many workers in the widest march, and in turn either one worker
            // in the widest march or many in the narrow one.
            struct Variant {
                int workers;
                int lanes;
            };
            const Variant variants[2] = {{3 + pose % 6, wide ? 8 : 4},
                                         pose % 2 == 0 ? Variant{1, wide ? 8 : 4} : Variant{5, 4}};
            for (const Variant& variant : variants) {
                render_with(game, variant.workers, variant.lanes, width, height);
                ASSERT_EQ(frame_render_view().rays_cast, reference_frame.rays)
                    << "pose " << pose << ' ' << width << 'x' << height << " workers " << variant.workers;
                ASSERT_EQ(std::memcmp(grid.frame_cells, reference_frame.cells, sizeof(Cell) * cells), 0)
                    << "pose " << pose << ' ' << width << 'x' << height << " workers " << variant.workers
                    << " lanes " << variant.lanes;
                ASSERT_EQ(std::memcmp(frame_render_view().cell_depth, reference_frame.depth, sizeof(float) * cells), 0)
                    << "pose " << pose << ' ' << width << 'x' << height << " workers " << variant.workers
                    << " lanes " << variant.lanes;
            }
            compared_cells += cells;
        }
    }
    EXPECT_EQ(pose, 9 * kPosesPerAnchor);
    EXPECT_GT(compared_cells, 250000);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------
// Reusing an unchanged scene

struct ReuseGuard {
    ~ReuseGuard() { set_scene_reuse(false); }
};

Rendered reused_frame;

// Renders with reuse allowed and keeps the result; returns whether the scene was reused.
bool render_allowing_reuse(Game& game, int width, int height) {
    set_scene_reuse(true);
    render_frame(game, grid, width, height);
    int cells = width * height;
    std::memcpy(reused_frame.cells, grid.frame_cells, sizeof(Cell) * cells);
    std::memcpy(reused_frame.depth, frame_render_view().cell_depth, sizeof(float) * cells);
    reused_frame.rays = frame_render_view().rays_cast;
    return frame_render_view().scene_reused;
}

// The same frame cast from scratch must match what the reusing render gave.
void expect_same_as_fresh(Game& game, int width, int height, const char* what) {
    set_scene_reuse(false);
    render_frame(game, grid, width, height);
    int cells = width * height;
    EXPECT_FALSE(frame_render_view().scene_reused) << what;
    EXPECT_EQ(std::memcmp(grid.frame_cells, reused_frame.cells, sizeof(Cell) * cells), 0) << what;
    EXPECT_EQ(std::memcmp(frame_render_view().cell_depth, reused_frame.depth, sizeof(float) * cells), 0) << what;
}

TEST(SceneReuse, OnlyAnUnchangedSceneIsReused) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    ReuseGuard guard;
    struct Case {
        const char* what;
        void (*change)(Game& game, int& width, int& height);
        bool reused;
    };
    const Case cases[] = {
        {"nothing", [](Game&, int&, int&) {}, true},
        {"creatures and coins", [](Game& g, int&, int&) { g.run.creatures[0].pos.x += 1.0f; g.run.coins += 5; }, true},
        {"yaw", [](Game& g, int&, int&) { g.player.yaw += 0.0001f; }, false},
        {"pitch", [](Game& g, int&, int&) { g.player.pitch -= 0.01f; }, false},
        {"position", [](Game& g, int&, int&) { g.player.pos.x += 0.001f; }, false},
        {"eye height", [](Game& g, int&, int&) { g.player.pos.y -= 0.01f; }, false},
        {"width", [](Game&, int& width, int&) { width -= 1; }, false},
        {"height", [](Game&, int&, int& height) { height += 1; }, false},
        {"view radius", [](Game& g, int&, int&) { g.run.view_radius = 12; }, false},
        {"floor level", [](Game& g, int&, int&) { g.run.floor_level = 0.25f; }, false},
        {"gate opening", [](Game& g, int&, int&) { g.run.gate_opening = 1.5f; }, false},
        {"ring radius", [](Game& g, int&, int&) { g.run.ring_radius = 0.0f; }, false},
        {"a field sample", [](Game& g, int&, int&) { g.run.world.chunks[0].samples[40].openness += 0.5f; }, false},
        {"a chunk unloaded", [](Game& g, int&, int&) { g.run.world.chunks[9].valid = 0; }, false},
    };
    for (const Case& c : cases) {
        new_game(game.run, game.player);
        place_player(game.run, game.player, 0.0f, 149.0f, 0.2f, -0.1f);  // the ring in view
        int width = 70;
        int height = 22;
        set_scene_reuse(false);  // forget any earlier scene
        EXPECT_FALSE(render_allowing_reuse(game, width, height)) << c.what;
        EXPECT_GT(reused_frame.rays, 0u);
        c.change(game, width, height);
        EXPECT_EQ(render_allowing_reuse(game, width, height), c.reused) << c.what;
        EXPECT_EQ(reused_frame.rays == 0u, c.reused) << c.what;
        expect_same_as_fresh(game, width, height, c.what);
    }
}

TEST(SceneReuse, OverlaysOfTheLastFrameDoNotStayInTheReusedScene) {
    TestGame fresh_game;
    Game& game = fresh_game.game;
    ReuseGuard guard;
    new_game(game.run, game.player);
    set_scene_reuse(false);
    game.flow.menu_screen = kMenuMain;  // a menu over the first frame
    EXPECT_FALSE(render_allowing_reuse(game, 80, 24));
    game.flow.menu_screen = kMenuNone;
    EXPECT_TRUE(render_allowing_reuse(game, 80, 24));
    expect_same_as_fresh(game, 80, 24, "menu closed");
    // An out-of-range size in between leaves the remembered scene usable.
    EXPECT_FALSE(render_allowing_reuse(game, 80, 24)) << "switching reuse off forgot the scene";
    render_frame(game, grid, 600, 24);
    EXPECT_FALSE(frame_render_view().scene_reused);
    EXPECT_TRUE(render_allowing_reuse(game, 80, 24));
}

}  // namespace
