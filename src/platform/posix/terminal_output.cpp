#include "platform/posix/terminal_output.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include <pthread.h>

#include "platform/platform.h"
#include "platform/posix/write_fully.h"

namespace {

constexpr int kOutputFd = 1;
// How long a handler waits for a frame that the terminal does not take.
constexpr int kHandlerWaitMilliseconds = 2000;

// Output from the game's threads against a restore from a signal handler: a writer marks
// itself busy and then checks held; a handler marks held and then waits out busy. Both
// orders are sequentially consistent, so they never write at once. Threads among
// themselves take output_lock.
struct OutputGate {
    std::atomic<int> busy;
    std::atomic<int> held;
    std::mutex output_lock;
};
OutputGate output_gate;
static_assert(std::atomic<int>::is_always_lock_free);

void sleep_a_millisecond() {
    timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

}  // namespace

void hold_output_from_signal() {
    output_gate.held.store(1);
    for (int waited = 0; output_gate.busy.load() != 0 && waited < kHandlerWaitMilliseconds; ++waited) {
        sleep_a_millisecond();
    }
}

void release_output_from_signal() { output_gate.held.store(0); }

// The handled signals wait while a thread writes (on the main thread they would cut the
// write with their own output); the calling thread's mask is put back as it was.
bool write_all(const uint8_t* bytes, uint32_t count) {
    sigset_t control;
    sigset_t previous;
    sigemptyset(&control);
    for (int signal_number : kControlSignals) sigaddset(&control, signal_number);
    pthread_sigmask(SIG_BLOCK, &control, &previous);
    bool written;
    {
        std::lock_guard<std::mutex> hold(output_gate.output_lock);
        for (;;) {
            output_gate.busy.store(1);
            if (output_gate.held.load() == 0) break;
            output_gate.busy.store(0);
            sleep_a_millisecond();
        }
        written = write_fully(kOutputFd, bytes, count);
        output_gate.busy.store(0);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}
