/*
 * Plays a recorded journal back through the game's own update and drawing code, either at full
 * speed with a printed result or paced in the console. Both runs open the journal, let
 * start_replayed_game put the journal's input table in place of the live one, then loop over
 * elapsed time, update and window reading. That order must match the one frames are recorded in,
 * because each step takes its answer from the journal. Divergence is checked once the loop is
 * over, and both runs finish by ending the process. Messages and the result line share one buffer
 * in journal_run.
 */
#include "shell/journal_runs.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_volume.h"
#include "core/game.h"
#include "core/quit.h"
#include "game/game_hooks.h"
#include "game/game_update.h"
#include "game/run_setup.h"
#include "platform/display_mode.h"
#include "platform/input_focus.h"
#include "platform/journal_session.h"
#include "platform/platform.h"
#include "render/frame_render.h"
#include "render/render_workers.h"
#include "save/save_file.h"
#include "shell/console_session.h"
#include "shell/frame_loop.h"
#include "shell/frame_writer.h"

namespace {

constexpr uint32_t kLineCapacity = 4096;
// Checked after every digit, so a part never grows past 65535 * 10 + 9 = 655359 before it is
// refused and cannot overflow.
constexpr uint32_t kMaxSizeOption = 65535;

// What the journal runs keep between their steps. Process lifetime, main thread only.
struct JournalRun {
    char path[kJournalPathCapacity];
    char line[kLineCapacity];
    InputRecord console_records[kInputRecordBatch];  // the console's own input during a replay
    FrameTimes times;
    EscapeFrameText frame_text;  // each timedemo frame encoded as play would send it
};
// Static storage keeps the large arrays off the stack and starts the frame times at zero; nothing
// resets them, since a process makes one run.
JournalRun journal_run;

void write_error_line(const char* line) {
    write_standard_error_line(reinterpret_cast<const uint8_t*>(line), static_cast<uint32_t>(std::strlen(line)));
}

// The caller formats journal_run.line first; whatever it holds is what gets printed.
[[noreturn]] void fail_with_line() {
    write_error_line(journal_run.line);
    end_process(kExitBadJournal);
}

// Reads and checks the journal, or ends the process with one line naming it and the problem.
void open_journal_or_fail(const char* path) {
    JournalProblem problem = kJournalFine;
    if (open_replay(path, &problem)) return;
    std::snprintf(journal_run.line, kLineCapacity, "Glimmerholt: the journal %s %s", path,
                  journal_problem_text(problem));
    if (problem == kJournalUnreadable) {
        // Appends at the terminator. The first snprintf leaves at most 4095 characters, so at
        // least one byte of room remains.
        size_t length = std::strlen(journal_run.line);
        std::snprintf(journal_run.line + length, kLineCapacity - length, ": %s", journal_error_text());
    }
    fail_with_line();
}

[[noreturn]] void fail_diverged(const char* path) {
    std::snprintf(journal_run.line, kLineCapacity, "Glimmerholt: the journal %s does not fit this game: %s", path,
                  replay_divergence_text());
    fail_with_line();
}

// The state the recorded frames started from: the save file the recording read, the
// start event's settings and windows, and the journal's answers from here on.
void start_replayed_game(Game& game, const char* path) {
    game.settings = kDefaultSettings;
    new_game(game.run, game.player);
    install_game_hooks({});  // a replay never writes the player's save file
    open_start_menu(game);
    const InputSystem* table = nullptr;
    WindowHandle game_window = nullptr;
    WindowHandle focused = nullptr;
    const bool started = start_replay_input(&game.settings, &game_window, &focused, &table);
    set_focus_windows(game_window, focused);
    if (!started) {
        fail_diverged(path);
    }
    // From here the game reads the journal's answers, so a caller that still needs the console's
    // table must have saved it before.
    input_system = table;
    window_system = &no_window_system();
    // Has to follow start_replay_input, which is handed the settings to fill in; earlier, the
    // volume would come from the defaults.
    apply_audio_volume(game.settings);
    start_render_workers(choose_render_worker_count(processor_count(), render_threads_requested()));
    set_scene_reuse(true);
}


// False means only that the option is absent; a malformed size ends the process here.
bool size_option(int32_t* width, int32_t* height) {
    char text[64];
    if (!has_option("--size")) return false;
    if (option_value("--size", text, sizeof(text)) && parse_frame_size(text, width, height)) return true;
    std::snprintf(journal_run.line, kLineCapacity, "Glimmerholt: --size needs a size such as 120x40");
    fail_with_line();
}

// Esc pressed in the console, read from the console's own records while the game reads
// the journal's.
bool escape_pressed(const InputSystem& console) {
    InputRecord* records = journal_run.console_records;
    uint32_t waiting = 0;
    if (!console.count_input_records(&waiting) || waiting == 0) return false;
    uint32_t count = 0;
    if (!console.read_input_records(records, kInputRecordBatch, &count)) return false;
    // Bounded by the batch size as well as by count, so the index stays inside the array whatever
    // count is reported.
    for (uint32_t i = 0; i < count && i < kInputRecordBatch; ++i) {
        if (records[i].kind == kInputKey && records[i].key_down && records[i].key_code == kVkEscape) return true;
    }
    return false;
}

}  // namespace

void add_frame_time(FrameTimes& times, double seconds) {
    double bucket = seconds / kFrameTimeBucketSeconds;
    // The range is checked before the cast, since converting an out-of-range double to an integer
    // is undefined. A negative time lands in bucket 0, 0.0000255 s in bucket 2, and two seconds in
    // the last, 99999.
    uint32_t index = bucket < 0.0 ? 0 : bucket >= kFrameTimeBuckets - 1 ? kFrameTimeBuckets - 1 : static_cast<uint32_t>(bucket);
    times.buckets[index] += 1;
    times.count += 1;
}

// Walks the buckets until enough frames are seen and returns that bucket's upper edge. With frames
// in buckets 10, 10, 20 and 500, a share of 0.5 wants 2 frames, reached at bucket 10: 11 * 0.01 =
// 0.11 ms.
double frame_time_percentile(const FrameTimes& times, double share) {
    if (times.count == 0) return 0.0;
    double wanted = share * static_cast<double>(times.count);
    uint64_t seen = 0;
    for (uint32_t i = 0; i < kFrameTimeBuckets; ++i) {
        seen += times.buckets[i];
        // Without the test on seen, a share of 0 would stop at bucket 0 even when it is empty.
        if (seen > 0 && static_cast<double>(seen) >= wanted) return (i + 1) * kFrameTimeBucketSeconds * 1000.0;
    }
    return kFrameTimeBuckets * kFrameTimeBucketSeconds * 1000.0;
}

uint64_t cells_digest(const CellGrid& grid, int32_t width, int32_t height) {
    uint8_t size[8];
    put_journal_u32(size, static_cast<uint32_t>(width));
    put_journal_u32(size + 4, static_cast<uint32_t>(height));
    // Hashing the size first keeps 20x6 and 6x20 apart, though both have 120 cells.
    uint64_t hash = fnv1a64(kFnv64OffsetBasis, size, sizeof(size));
    for (int32_t i = 0; i < width * height; ++i) {
        const Cell& cell = grid.frame_cells[i];
        // Copied field by field so that only what is listed here reaches the hash; every nonzero
        // style counts as the same 1.
        const uint8_t shown[8] = {cell.glyph, cell.fg[0], cell.fg[1], cell.fg[2],
                                  cell.bg[0], cell.bg[1], cell.bg[2], static_cast<uint8_t>(cell.style != 0 ? 1 : 0)};
        hash = fnv1a64(hash, shown, sizeof(shown));
    }
    return hash;
}

uint64_t state_digest(const Game& game) {
    // Builds into the shared save image storage, overwriting what it held; only the bytes the
    // builder reports are hashed.
    SaveImage& image = save_image_storage();
    const uint32_t size = build_save_image(game, image);
    return fnv1a64(kFnv64OffsetBasis, reinterpret_cast<const uint8_t*>(&image), size);
}

// For "120x40" the first part grows 1, 12, 120, the x moves on to the second, which grows 4, 40.
// The outputs are written only on success.
bool parse_frame_size(const char* text, int32_t* width, int32_t* height) {
    uint32_t parts[2] = {0, 0};
    int part = 0;
    bool digits = false;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at >= '0' && *at <= '9') {
            parts[part] = parts[part] * 10 + static_cast<uint32_t>(*at - '0');
            if (parts[part] > kMaxSizeOption) return false;
            digits = true;
        } else if (*at == 'x' && part == 0 && digits) {
            // Clearing digits makes the second part need its own, so "120x" fails; a second x
            // fails because part is no longer 0.
            part = 1;
            digits = false;
        } else {
            return false;
        }
    }
    if (part != 1 || !digits || parts[0] == 0 || parts[1] == 0) return false;
    *width = static_cast<int32_t>(parts[0]);
    *height = static_cast<int32_t>(parts[1]);
    return true;
}

void format_timedemo_line(char* line, uint32_t capacity, uint64_t frames, double seconds, double p50_ms,
                          double p99_ms, uint64_t state, uint64_t cells) {
    double fps = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
    std::snprintf(line, capacity, "frames %llu seconds %.3f fps %.1f p50 %.2f ms p99 %.2f ms state %016llx cells %016llx\n",
                  static_cast<unsigned long long>(frames), seconds, fps, p50_ms, p99_ms,
                  static_cast<unsigned long long>(state), static_cast<unsigned long long>(cells));
}

void run_timedemo(Game& game, CellGrid& grid, const char* path) {
    int32_t forced_width = 0;
    int32_t forced_height = 0;
    bool forced = size_option(&forced_width, &forced_height);
    open_journal_or_fail(path);
    start_replayed_game(game, path);
    int32_t last_width = 0;
    int32_t last_height = 0;
    uint64_t frames = 0;
    float elapsed = 0.0f;
    const double frequency = static_cast<double>(counter_frequency());
    const int64_t demo_start = read_counter();
    while (quit_requested.load() == 0 && replay_elapsed(&elapsed)) {
        const int64_t frame_start = read_counter();
        game_update(game, elapsed);
        bool read = false;
        ConsoleWindow window{};
        if (!replay_window(&read, &window) || !read) break;
        // Replaced only after the recorded window has been taken, so a forced size leaves the
        // journal in step.
        if (forced) {
            window.width = forced_width;
            window.height = forced_height;
        }
        FrameSize size = frame_size_for_window(window);
        // Below the smallest frame the console shows a note instead, as in play.
        if (size.drawable) {
            render_frame(game, grid, size.width, size.height);
        } else if (size.width > 0 && size.height > 0) {
            draw_too_small_note(grid, size.width, size.height);
        }
        if (size.width > 0 && size.height > 0) {
            // The first frame compares against 0 x 0 and so never counts as the same size.
            encode_escape_frame(grid, journal_run.frame_text, size.width, size.height,
                                size.width == last_width && size.height == last_height);
            last_width = size.width;
            last_height = size.height;
        }
        frames += 1;
        add_frame_time(journal_run.times, static_cast<double>(read_counter() - frame_start) / frequency);
    }
    const double seconds = static_cast<double>(read_counter() - demo_start) / frequency;
    // Comes after the total time is taken, so stopping the workers is not part of the timings.
    stop_render_workers();
    if (replay_diverged()) fail_diverged(path);
    format_timedemo_line(journal_run.line, kLineCapacity, frames, seconds, frame_time_percentile(journal_run.times, 0.5),
                         frame_time_percentile(journal_run.times, 0.99), state_digest(game),
                         cells_digest(grid, last_width, last_height));
    write_standard_output(reinterpret_cast<const uint8_t*>(journal_run.line),
                          static_cast<uint32_t>(std::strlen(journal_run.line)));
    end_process(kExitNormal);
}

void run_replay(Game& game, CellGrid& grid, const char* path) {
    open_journal_or_fail(path);
    if (!start_console(has_option("--legacy"))) {
        print_message("Console required.\r\n");
        end_process(kExitConsoleRequired);
    }
    // Saved before start_replayed_game swaps the table: Esc is polled through it, and it is put
    // back before the console shuts down.
    const InputSystem* console = input_system;
    start_replayed_game(game, path);
    if (!has_option("--silent")) start_audio();
    float elapsed = 0.0f;
    start_frame_writer(write_all);
    while (quit_requested.load() == 0 && !escape_pressed(*console) && replay_elapsed(&elapsed)) {
        const int64_t frame_start = read_counter();
        game_update(game, elapsed);
        bool read = false;
        ConsoleWindow recorded{};
        // The recorded window is read to keep the journal in step, but only its success matters;
        // draw_and_present uses the console's present size.
        if (!replay_window(&read, &recorded) || !read) break;
        if (!draw_and_present(game, grid)) break;
        // Each frame lasts as long as the recorded one did.
        float spent = static_cast<float>(read_counter() - frame_start) / static_cast<float>(counter_frequency());
        float remaining_ms = (elapsed - spent) * 1000.0f;
        // An elapsed time of 0.033 s with 0.010 s spent sleeps about 23 ms. A late frame gives a
        // negative remainder and no sleep, and a long recorded gap is cut to one second.
        if (remaining_ms >= 1.0f) sleep_milliseconds(static_cast<uint32_t>(remaining_ms < 1000.0f ? remaining_ms : 1000.0f));
    }
    stop_frame_writer();  // the last frame is out before the console is given back
    input_system = console;
    shutdown_console();
    // Reported after the console is shut down, because this call does not return.
    if (replay_diverged()) fail_diverged(path);
    end_process(kExitNormal);
}

const char* journal_option_path(const char* option, char* path, uint32_t capacity) {
    if (!has_option(option)) return nullptr;
    // A leading dash is taken for the next option, so "--record --silent" is refused instead of
    // naming a file.
    if (option_value(option, path, capacity) && path[0] != '\0' && path[0] != '-') return path;
    std::snprintf(journal_run.line, kLineCapacity, "Glimmerholt: %s needs a file name", option);
    fail_with_line();
}

void report_recording_failure() {
    if (append_recording_failure(journal_run.line, kLineCapacity)) write_error_line(journal_run.line);
}
