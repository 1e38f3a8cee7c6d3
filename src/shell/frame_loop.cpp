#include "shell/frame_loop.h"

#include <cstring>

#include "console/cell_frame.h"
#include "console/tmux_frame.h"
#include "core/game.h"
#include "core/quit.h"
#include "game/game_update.h"
#include "platform/journal_session.h"
#include "render/frame_render.h"
#include "shell/console_session.h"
#include "shell/frame_writer.h"

namespace {

// What the frame loop remembers of the last presented frame. Process lifetime, main
// thread only.
struct FrameLoopState {
    int32_t previous_width;  // size of the last presented frame, 0 x 0 before the first
    int32_t previous_height;
    bool too_small_shown;  // the previous size was below the smallest frame and was blanked
};
FrameLoopState frame_loop_state;

// Seconds between two counter readings; the update clamps long gaps itself.
float seconds_between(int64_t earlier, int64_t later) {
    return static_cast<float>(later - earlier) / static_cast<float>(counter_frequency());
}

// Escape output sends only the changed cells, except after a size change or a lost
// screen, when the screen is cleared and every cell is sent; in a tmux pane in the shape it
// takes fastest. The writer thread writes it while the next frame is made.
bool present_escape_frame(CellGrid& grid, int32_t width, int32_t height) {
    bool redraw = take_redraw_request();
    bool resized = width != frame_loop_state.previous_width || height != frame_loop_state.previous_height;
    FrameOutput& output = claim_frame_output();
    auto encode = frames_drawn_for_tmux() ? encode_tmux_frame_output : encode_frame_output;
    output.length = encode(grid.frame_cells, grid.sent_cells, width, height, resized || redraw,
                           synchronized_output_supported(), FrameEncoding::kSmallest, output.bytes);
    return send_frame_output();
}

bool present(CellGrid& grid, const ConsoleWindow& window, const FrameSize& size) {
    bool presented = frames_as_escape_text()
                         ? present_escape_frame(grid, size.width, size.height)
                         : present_legacy(grid, window.left, window.top, size.width, size.height);
    if (!presented) return false;
    frame_loop_state.previous_width = size.width;
    frame_loop_state.previous_height = size.height;
    return true;
}

// Below the smallest frame the last frame would linger half-visible: the window is blanked
// once per size, with a note where one fits, and left alone until its size changes.
bool present_too_small(CellGrid& grid, const ConsoleWindow& window, const FrameSize& size) {
    bool shown = frame_loop_state.too_small_shown && size.width == frame_loop_state.previous_width &&
                 size.height == frame_loop_state.previous_height;
    if (shown || size.width <= 0 || size.height <= 0) return true;
    draw_too_small_note(grid, size.width, size.height);
    if (!present(grid, window, size)) return false;
    frame_loop_state.too_small_shown = true;
    return true;
}

}  // namespace

bool draw_and_present(const Game& game, CellGrid& grid) {
    ConsoleWindow window{};
    bool read = read_console_window(&window);
    record_window(read, window);
    if (!read) return false;
    FrameSize size = frame_size_for_window(window);
    if (!size.drawable) {
        if (!present_too_small(grid, window, size)) return false;
        sleep_milliseconds(kIdleSleepMilliseconds);
        return true;
    }
    render_frame(game, grid, size.width, size.height);
    frame_loop_state.too_small_shown = false;
    return present(grid, window, size);
}

FrameSize frame_size_for_window(const ConsoleWindow& window) {
    FrameSize size;
    size.width = window.width < kMaxFrameWidth ? window.width : kMaxFrameWidth;
    size.height = window.height < kMaxFrameHeight ? window.height : kMaxFrameHeight;
    size.drawable = size.width >= kMinFrameWidth && size.height >= kMinFrameHeight;
    return size;
}

void draw_too_small_note(CellGrid& grid, int32_t width, int32_t height) {
    grid.frame_width = width;
    grid.frame_height = height;
    Cell blank = kTextStyles[0];
    blank.glyph = ' ';
    for (int32_t i = 0; i < width * height; ++i) grid.frame_cells[i] = blank;
    for (const char* note : kTooSmallNotes) {
        auto length = static_cast<int32_t>(std::strlen(note));
        if (length > width) continue;
        draw_text(grid, height / 2, (width - length) / 2, note, 0);
        return;
    }
}

uint32_t pacing_sleep_milliseconds(float elapsed_milliseconds) {
    if (!(elapsed_milliseconds < kFrameBudgetMilliseconds)) return 0;
    if (elapsed_milliseconds < 0.0f) elapsed_milliseconds = 0.0f;
    return static_cast<uint32_t>(kFrameBudgetMilliseconds - elapsed_milliseconds);
}

namespace {
void run_frames(Game& game, CellGrid& grid) {
    int64_t previous_counter = read_counter();
    while (quit_requested.load() == 0) {
        int64_t frame_start = read_counter();
        float elapsed = seconds_between(previous_counter, frame_start);
        previous_counter = frame_start;
        record_elapsed(elapsed);
        game_update(game, elapsed);
        if (!draw_and_present(game, grid)) return;
        float frame_milliseconds = static_cast<float>(read_counter() - frame_start) * 1000.0f /
                                   static_cast<float>(counter_frequency());
        uint32_t pause = pacing_sleep_milliseconds(frame_milliseconds);
        if (pause > 0) sleep_milliseconds(pause);
    }
}
}  // namespace

// The last frame is out before the loop returns and the console is given back.
void run_frame_loop(Game& game, CellGrid& grid) {
    start_frame_writer(write_all);
    run_frames(game, grid);
    stop_frame_writer();
}
