#include "platform/console_control.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/quit.h"
#include "platform/input_focus.h"

namespace {
// The main thread's word that the exit is done, and the close answers waiting for it.
// Process lifetime; shared between the main thread and the control handler's thread,
// only under the mutex.
struct ExitAnnouncement {
    std::mutex lock;
    std::condition_variable changed;
    bool given_back;
    uint32_t waiting;
};
ExitAnnouncement exit_announcement;

void wait_for_console_given_back(uint32_t limit_milliseconds) {
    std::unique_lock<std::mutex> hold(exit_announcement.lock);
    ++exit_announcement.waiting;
    exit_announcement.changed.wait_for(hold, std::chrono::milliseconds(limit_milliseconds),
                                       [] { return exit_announcement.given_back; });
    --exit_announcement.waiting;
}
}  // namespace

bool answer_control_event(ControlEvent event, uint32_t wait_limit_milliseconds) {
    switch (event) {
        case kControlInterrupt:
            quit_requested.exchange(1);
            return true;
        case kControlClose:
            // The cursor must be free even if the exit path does not finish in time.
            quit_requested.exchange(1);
            release_capture_from_any_thread();
            wait_for_console_given_back(wait_limit_milliseconds);
            return false;
        default:
            return false;
    }
}

void announce_console_given_back() {
    {
        std::lock_guard<std::mutex> hold(exit_announcement.lock);
        exit_announcement.given_back = true;
    }
    exit_announcement.changed.notify_all();
}

uint32_t close_answers_waiting() {
    std::lock_guard<std::mutex> hold(exit_announcement.lock);
    return exit_announcement.waiting;
}

void reset_console_given_back() {
    std::lock_guard<std::mutex> hold(exit_announcement.lock);
    exit_announcement.given_back = false;
}
