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

namespace {
// What the start-up did to the console, so that shutdown undoes exactly that. Process
// lifetime; written by the main thread during start-up and shutdown only.
struct ConsoleSession {
    bool vt_output;          // frames are escape sequences; false in legacy mode
    bool alt_screen_active;  // the alternate-screen start sequence has been sent
    bool console_changed;    // modes were changed and must be restored
};
ConsoleSession console_session;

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

}  // namespace

bool frames_as_escape_text() { return console_session.vt_output; }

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
    set_known_game_window(input_system->find_game_window());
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
