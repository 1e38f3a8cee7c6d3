// A console program for the Wine end-to-end test of the click hook: it engages the
// mouse capture on its own console window as the game does, and keeps writing to the
// file named on its command line how many presses the hook swallowed and counted and
// how many primary-button presses still reached the console as mouse records. It ends
// when a file "<report>.stop" appears, or after 60 s.
#include <cstdio>
#include <mutex>
#include <string>

#include "core/game.h"
#include "platform/input_focus.h"
#include "platform/platform.h"

namespace {

struct Counts {
    unsigned hook_clicks;
    unsigned console_presses;
    bool console_left_down;
};

void drain_console(Counts& counts) {
    static InputRecord records[128];
    uint32_t waiting = 0;
    while (input_system->count_input_records(&waiting) && waiting > 0) {
        uint32_t count = 0;
        if (!input_system->read_input_records(records, 128, &count) || count == 0) return;
        for (uint32_t i = 0; i < count; ++i) {
            if (records[i].kind != kInputMouse) continue;
            bool down = (records[i].button_state & kMouseLeftButton) != 0;
            if (down && !counts.console_left_down && records[i].event_flags == 0) ++counts.console_presses;
            counts.console_left_down = down;
        }
    }
}

void report(const char* path, const Counts& counts) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return;
    std::fprintf(file, "hook_active=%u captured=%d hook_clicks=%u console_presses=%u held=%u foreground=%d\n",
                 click_words.click_hook_active.load(), input_system->captured_window() != nullptr ? 1 : 0,
                 counts.hook_clicks, counts.console_presses, click_words.click_held.load(),
                 input_system->foreground_window() == input_system->captured_window() ? 1 : 0);
    std::fclose(file);
}

bool stop_requested(const std::string& stop_path) {
    std::FILE* file = std::fopen(stop_path.c_str(), "r");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

int main(int argument_count, char** arguments) {
    if (argument_count < 2) return 2;
    if (!read_console_state() || !set_game_input_mode()) return 2;
    input_system = &system_input();
    set_known_game_window(input_system->find_game_window());
    start_click_hook();
    Counts counts{};
    std::string stop_path = std::string(arguments[1]) + ".stop";
    for (int tick = 0; tick < 6000 && !stop_requested(stop_path); ++tick) {
        drain_console(counts);
        if (game_has_focus() && input_system->captured_window() == nullptr) request_capture();
        {
            std::lock_guard<std::mutex> hold(capture_lock);
            int32_t dx = 0;
            int32_t dy = 0;
            input_system->track_capture(&dx, &dy);
            update_click_hook_target();
        }
        counts.hook_clicks += click_words.click_count.exchange(0);
        report(arguments[1], counts);
        sleep_milliseconds(10);
    }
    request_capture_release();
    stop_click_hook();
    restore_console_modes();
    return 0;
}
