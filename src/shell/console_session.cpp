#include "shell/console_session.h"

#include <cstring>

#include "audio/audio_volume.h"
#include "console/cell_frame.h"
#include "core/game.h"
#include "game/game_hooks.h"
#include "game/run_setup.h"
#include "platform/console_control.h"
#include "platform/display_mode.h"
#include "platform/input_focus.h"
#include "platform/journal_session.h"
#include "platform/platform.h"
#include "render/frame_render.h"
#include "render/render_workers.h"
#include "save/save_file.h"
#include "shell/frame_loop.h"
#include "shell/journal_runs.h"

ConsoleSession console_session;

namespace {
constexpr char kHelpText[] =
    "WASD move, Shift run, LMB attack, Tab shop, Esc menu.\r\n--legacy  --silent\r\n"
    "--record FILE   play and write everything the game reads to FILE\r\n"
    "--replay FILE   play FILE back in the console (Esc ends it)\r\n"
    "--timedemo FILE [--size WxH]   replay FILE at full speed and print the timings\r\n"
    "Glimmerholt " GLIMMERHOLT_VERSION "\r\n";
constexpr char kConsoleRequired[] = "Console required.\r\n";
// Alternate screen, hidden cursor, wrapping off, cleared: 23 bytes.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
constexpr char kWrapOn[] = "\x1b[?7h";
constexpr char kWrapOff[] = "\x1b[?7l";
// Attributes reset, alternate screen left: 12 bytes.
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?1049l";
static_assert(sizeof(kEnterScreen) - 1 == 23 && sizeof(kLeaveScreen) - 1 == 12 && sizeof(kWrapOn) - 1 == 5);

bool write_text(const char* text, uint32_t length) {
    return write_all(reinterpret_cast<const uint8_t*>(text), length);
}

// Escape output on the alternate screen, or the game's own buffer when escape output
// is unavailable or legacy mode was asked for.
bool set_up_screen(bool legacy_requested) {
    console_session.vt_output = !legacy_requested && enable_escape_output();
    if (console_session.vt_output) {
        console_session.alt_screen_active = true;
        return write_text(kEnterScreen, sizeof(kEnterScreen) - 1);
    }
    return activate_own_screen_buffer();
}

void restore_console() {
    if (console_session.vt_output && console_session.alt_screen_active) {
        // Write failures are ignored: the console may already be gone.
        write_text(output_wrapped_at_start() ? kWrapOn : kWrapOff, sizeof(kWrapOn) - 1);
        write_text(kLeaveScreen, sizeof(kLeaveScreen) - 1);
    } else {
        release_own_screen_buffer();
    }
    restore_console_modes();
    console_session.console_changed = false;
    restore_window();  // the window's styles, display mode and placement as found at start
}

// The journal's header carries the window size the recording started with.
void record_start_window() {
    ConsoleWindow window{};
    read_console_window(&window);
    record_journal_header(window.width, window.height);
}

[[noreturn]] void fail_console_start() {
    print_message(kConsoleRequired);
    end_process(kExitConsoleRequired);
}
}  // namespace

void print_message(const char* message) {
    write_standard_output(reinterpret_cast<const uint8_t*>(message), static_cast<uint32_t>(std::strlen(message)));
}

bool start_console(bool legacy_requested) {
    request_dpi_awareness();
    if (!read_console_state()) return false;
    console_session.console_changed = true;
    if (!set_game_input_mode() || !set_up_screen(legacy_requested)) {
        shutdown_console();
        return false;
    }
    hide_console_cursor();
    discard_console_input();
    input_system = &system_input();
    window_system = &system_windows();
    start_input_reports();
    focus_state.game_window = input_system->find_game_window();
    install_control_handler();
    return true;
}

void open_start_menu(Game& game) {
    const LoadResult loaded = load_saved_run(game);
    game.flow.menu_screen = kMenuMain;
    game.flow.has_save = loaded == kLoadedGame;
    game.flow.menu_cursor = game.flow.has_save ? 0 : 1;
}

void shutdown_console() {
    stop_audio();
    request_capture_release();
    stop_click_hook();
    stop_render_workers();
    stop_input_reports();
    if (console_session.console_changed) restore_console();
}

int report_final_save(const Game& game) {
    if (!game.flow.save_failed) return kExitNormal;
    uint8_t storage[kSaveFailureReportCapacity];
    TextOut report = text_over(storage);
    append_save_failure_report(report, game.flow.has_save);
    write_standard_error_line(report.bytes, report.length);
    return kExitSaveFailed;
}

namespace {
// The one game of the process, handed to everything that reads or changes it.
Game the_game;
}  // namespace

void run_game() {
    Game& game = the_game;
    game.settings = kDefaultSettings;
    new_game(game.run, game.player);  // valid records from here on, even without a save file
    game_hooks.write_save = write_save;
    if (has_option("--help")) {
        print_message(kHelpText);
        end_process(kExitNormal);
    }
    char journal_path[kJournalPathCapacity];
    if (journal_option_path("--timedemo", journal_path, sizeof(journal_path))) run_timedemo(game, journal_path);
    if (journal_option_path("--replay", journal_path, sizeof(journal_path))) run_replay(game, journal_path);
    const bool recording = journal_option_path("--record", journal_path, sizeof(journal_path)) != nullptr;
    if (recording) begin_recording(journal_path);
    if (!start_console(has_option("--legacy"))) fail_console_start();
    if (recording) record_start_window();
    open_start_menu(game);
    apply_audio_volume(game.settings);
    start_render_workers(choose_render_worker_count(processor_count(), render_threads_requested()));
    frame_render.reuse_unchanged_scene = true;  // menus and a player standing still skip the rays
    start_click_hook();
    prepare_window(game.settings.fullscreen == 1);
    if (!has_option("--silent")) start_audio();
    const InputSystem* console_input = input_system;
    if (recording) {
        input_system = &start_recording_input(*console_input, game.settings, focus_state.game_window,
                                               focus_state.focused_window);
    }
    run_frame_loop(game);
    finish_recording();
    input_system = console_input;
    write_save(game);
    shutdown_console();
    report_recording_failure();
    int exit_code = report_final_save(game);
    announce_console_given_back();  // a close of the console window may now end the process
    end_process(exit_code);
}
