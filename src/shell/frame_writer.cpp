#include "shell/frame_writer.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace {

// The two buffers and their hand-over. Process lifetime. `filling` belongs to the main
// thread; the fields under `lock` are shared with the writer: a buffer is the writer's
// from send_frame_output until the writer clears its `queued` flag.
struct FrameWriter {
    FrameOutput outputs[2];
    int filling;  // main thread: the buffer claimed or to be claimed next
    FrameSink sink;
    std::thread thread;
    bool running;  // main thread: the thread was started
    std::mutex lock;
    std::condition_variable frame_queued;
    std::condition_variable frame_written;
    bool queued[2];  // under lock
    bool stopping;   // under lock
    bool failed;     // under lock: a frame could not be written
};
FrameWriter frame_writer;

// Writes the buffers in turn, starting with the first, as the main thread fills them.
void write_frames() {
    int next = 0;
    std::unique_lock<std::mutex> hold(frame_writer.lock);
    for (;;) {
        frame_writer.frame_queued.wait(hold, [&] { return frame_writer.queued[next] || frame_writer.stopping; });
        if (!frame_writer.queued[next]) return;  // stopping with nothing left to write
        bool skip = frame_writer.failed;
        hold.unlock();
        const FrameOutput& output = frame_writer.outputs[next];
        bool written = skip || frame_writer.sink(output.bytes, output.length);
        hold.lock();
        if (!written) frame_writer.failed = true;
        frame_writer.queued[next] = false;
        frame_writer.frame_written.notify_one();
        next ^= 1;
    }
}

}  // namespace

void start_frame_writer(FrameSink sink) {
    frame_writer.sink = sink;
    frame_writer.filling = 0;
    frame_writer.queued[0] = frame_writer.queued[1] = false;
    frame_writer.stopping = false;
    frame_writer.failed = false;
    // The thread keeps the console's control signals held, so their handlers run on the
    // main thread.
    hold_control_signals(true);
    try {
        frame_writer.thread = std::thread(write_frames);
        frame_writer.running = true;
    } catch (const std::system_error&) {
        frame_writer.running = false;
    }
    hold_control_signals(false);
}

FrameOutput& claim_frame_output() {
    std::unique_lock<std::mutex> hold(frame_writer.lock);
    frame_writer.frame_written.wait(hold, [] { return !frame_writer.queued[frame_writer.filling]; });
    return frame_writer.outputs[frame_writer.filling];
}

bool send_frame_output() {
    FrameOutput& output = frame_writer.outputs[frame_writer.filling];
    if (!frame_writer.running) {
        // Never started: frames go straight to the console.
        if (frame_writer.sink == nullptr) frame_writer.sink = write_all;
        if (!frame_writer.failed && !frame_writer.sink(output.bytes, output.length)) frame_writer.failed = true;
        return !frame_writer.failed;
    }
    std::lock_guard<std::mutex> hold(frame_writer.lock);
    frame_writer.queued[frame_writer.filling] = true;
    frame_writer.filling ^= 1;
    frame_writer.frame_queued.notify_one();
    return !frame_writer.failed;
}

bool stop_frame_writer() {
    if (frame_writer.running) {
        {
            std::lock_guard<std::mutex> hold(frame_writer.lock);
            frame_writer.stopping = true;
            frame_writer.frame_queued.notify_one();
        }
        frame_writer.thread.join();
        frame_writer.running = false;
    }
    std::lock_guard<std::mutex> hold(frame_writer.lock);
    return !frame_writer.failed;
}
