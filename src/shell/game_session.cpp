// The process's one session: the options, the console, the frame loop or a journal run,
// the save at exit. Above the console session, the frame loop and the journal runs, which
// it drives and which do not call it back.
#include "shell/game_session.h"

#include "audio/audio_volume.h"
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
#include "shell/console_session.h"
#include "shell/frame_loop.h"
#include "shell/journal_runs.h"

namespace {
constexpr char kHelpText[] =
    "WASD move, Shift run, LMB attack, Tab shop, Esc menu.\r\n--legacy  --silent\r\n"
    "--record FILE   play and write everything the game reads to FILE\r\n"
    "--replay FILE   play FILE back in the console (Esc ends it)\r\n"
    "--timedemo FILE [--size WxH]   replay FILE at full speed and print the timings\r\n"
    "Glimmerholt " GLIMMERHOLT_VERSION "\r\n";
constexpr char kConsoleRequired[] = "Console required.\r\n";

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

// The one game of the process, handed to everything that reads or changes it, and the
// grid its frames are drawn into and presented from.
Game the_game;
CellGrid the_frame_grid;
}  // namespace

void run_game() {
    Game& game = the_game;
    game.settings = kDefaultSettings;
    new_game(game.run, game.player);  // valid records from here on, even without a save file
    install_game_hooks({.write_save = write_save});
    if (has_option("--help")) {
        print_message(kHelpText);
        end_process(kExitNormal);
    }
    char journal_path[kJournalPathCapacity];
    if (journal_option_path("--timedemo", journal_path, sizeof(journal_path))) run_timedemo(game, the_frame_grid, journal_path);
    if (journal_option_path("--replay", journal_path, sizeof(journal_path))) run_replay(game, the_frame_grid, journal_path);
    const bool recording = journal_option_path("--record", journal_path, sizeof(journal_path)) != nullptr;
    if (recording) begin_recording(journal_path);
    if (!start_console(has_option("--legacy"))) fail_console_start();
    if (recording) record_start_window();
    open_start_menu(game);
    apply_audio_volume(game.settings);
    start_render_workers(choose_render_worker_count(processor_count(), render_threads_requested()));
    set_scene_reuse(true);  // menus and a player standing still skip the rays
    start_click_hook();
    prepare_window(game.settings.fullscreen == 1);
    if (!has_option("--silent")) start_audio();
    const InputSystem* console_input = input_system;
    if (recording) {
        input_system = &start_recording_input(*console_input, game.settings, known_game_window(),
                                               focused_window());
    }
    run_frame_loop(game, the_frame_grid);
    finish_recording();
    input_system = console_input;
    write_save(game);
    shutdown_console();
    report_recording_failure();
    int exit_code = report_final_save(game);
    announce_console_given_back();  // a close of the console window may now end the process
    end_process(exit_code);
}
