// Probe command: one rendered frame of a new game, as the exact bytes the game would send
// for it, or only its glyphs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cell_frame.h"
#include "core/game_flow.h"
#include "core/records.h"
#include "game/run_setup.h"
#include "platform/platform.h"
#include "probe_commands.h"
#include "render/frame_render.h"
#include "render/render_workers.h"

namespace {

constexpr const char* kUsage = "usage: glimmerholt-probe frame W H [X Z YAW PITCH] [--text] [--menu]\n";

// A whole-string finite number: no trailing characters, no infinity, no NaN.
bool parse_float(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && value - value == 0.0f;
}

bool parse_size(const char* text, int limit, int& value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > limit) return false;
    value = static_cast<int>(parsed);
    return true;
}

struct FrameRequest {
    int width;
    int height;
    bool text_only;
    bool start_menu;  // the main menu over the view, as the game shows it at start
    bool has_pose;
    float pose[4];  // x, z, yaw, pitch
};

bool parse_request(int argc, char** argv, FrameRequest& request) {
    const char* words[6];
    int count = 0;
    request = {};
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) {
            request.text_only = true;
        } else if (std::strcmp(argv[i], "--menu") == 0) {
            request.start_menu = true;
        } else if (count < 6) {
            words[count++] = argv[i];
        } else {
            return false;
        }
    }
    if (count != 2 && count != 6) return false;
    if (!parse_size(words[0], kMaxFrameWidth, request.width)) return false;
    if (!parse_size(words[1], kMaxFrameHeight, request.height)) return false;
    request.has_pose = count == 6;
    for (int i = 0; request.has_pose && i < 4; ++i) {
        if (!parse_float(words[2 + i], request.pose[i])) return false;
    }
    return true;
}

void write_glyphs(int width, int height) {
    char line[kMaxFrameWidth + 1];
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            line[column] = static_cast<char>(cell_grid.frame_cells[row * width + column].glyph);
        }
        line[width] = '\n';
        std::fwrite(line, 1, static_cast<size_t>(width) + 1, stdout);
    }
}

int run_frame_command(int argc, char** argv) {
    FrameRequest request;
    if (!parse_request(argc, argv, request)) {
        std::fputs(kUsage, stderr);
        std::fputs("W is 1..512 and H is 1..160 cells; X, Z, YAW and PITCH are finite numbers.\n", stderr);
        return 2;
    }
    new_game(current_run, current_player);
    if (request.has_pose) {
        place_player(current_run, current_player, request.pose[0], request.pose[1], request.pose[2], request.pose[3]);
    }
    if (request.start_menu) {
        // Start-up without a saved game: the main menu with "New Game" selected.
        game_flow.menu_screen = kMenuMain;
        game_flow.menu_cursor = 1;
    }
    // Rendered as the game renders: on as many workers as it would use.
    start_render_workers(choose_render_worker_count(processor_count(), render_threads_requested()));
    render_frame(request.width, request.height);
    stop_render_workers();
    if (request.text_only) {
        write_glyphs(request.width, request.height);
    } else {
        encode_escape_frame(request.width, request.height, false);
        std::fwrite(text_buffer.bytes, 1, text_buffer.length, stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const ProbeCommand kFrameCommand{"frame", "frame W H [X Z YAW PITCH] [--text] [--menu]", run_frame_command};

}  // namespace
