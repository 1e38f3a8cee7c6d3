// Probe command: a new game and a fixed walk with turning, rendered and encoded frame
// after frame as the game sends it, to measure and compare the frame output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cell_frame.h"
#include "core/records.h"
#include "game/run_setup.h"
#include "game/scripted_walk.h"
#include "platform/platform.h"
#include "probe_commands.h"
#include "render/frame_render.h"
#include "render/render_workers.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

constexpr const char* kUsage = "usage: glimmerholt-probe walk W H FRAMES [--in-order]\n";
constexpr long kMaxWalkFrames = 100000;

bool parse_whole(const char* text, long low, long high, int& value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

struct WalkRequest {
    int width;
    int height;
    int frames;
    FrameEncoding encoding;
};

bool parse_walk(int argc, char** argv, WalkRequest& request) {
    request.encoding = FrameEncoding::kSmallest;
    if (argc == 4 && std::strcmp(argv[3], "--in-order") == 0) {
        request.encoding = FrameEncoding::kRowOrder;
    } else if (argc != 3) {
        return false;
    }
    return parse_whole(argv[0], 1, kMaxFrameWidth, request.width) &&
           parse_whole(argv[1], 1, kMaxFrameHeight, request.height) &&
           parse_whole(argv[2], 0, kMaxWalkFrames, request.frames);
}

// The first frame clears the screen and sends every cell, as the game's first does.
bool print_frame(int index, bool first, const WalkRequest& request) {
    static uint8_t output[kFrameOutputCapacity];
    uint32_t length = encode_frame_output(grid.frame_cells, grid.sent_cells, request.width, request.height,
                                          first, false, request.encoding, output);
    std::printf("frame %d %u\n", index, static_cast<unsigned>(length));
    return std::fwrite(output, 1, length, stdout) == length;
}

int run_walk_command(int argc, char** argv) {
    WalkRequest request;
    if (!parse_walk(argc, argv, request)) {
        std::fputs(kUsage, stderr);
        std::fputs("W is 1..512 and H is 1..160 cells; FRAMES is 0..100000.\n", stderr);
        return 2;
    }
    Game& game = probe_game();
    new_game(game.run, game.player);
    start_render_workers(choose_render_worker_count(processor_count(), render_threads_requested()));
    bool printed = true;
    for (int frame = 0; frame < request.frames && printed; ++frame) {
        if (frame > 0) scripted_walk_step(game.run, game.player, frame);
        render_frame(game, grid, request.width, request.height);
        printed = print_frame(frame, frame == 0, request);
    }
    stop_render_workers();
    return std::fflush(stdout) == 0 && printed ? 0 : 1;
}

const ProbeCommand kWalkCommand{"walk", "walk W H FRAMES [--in-order]", run_walk_command};

}  // namespace
