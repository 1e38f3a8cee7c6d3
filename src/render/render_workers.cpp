#include "render/render_workers.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The pool. Process lifetime; started and stopped by the main thread. The fields under
// `lock` are the hand-over between the main thread and the helpers: a task is published
// by raising `generation`, and its items' writes are handed back when `busy` falls to 0.
// Only `next_item` is touched without the lock, once per item.
struct RenderWorkers {
    std::thread helpers[kMaxRenderWorkers - 1];
    int helper_count;  // helpers running; main thread only
    std::mutex lock;
    std::condition_variable task_posted;
    std::condition_variable task_done;
    uint64_t generation;  // under lock: number of tasks posted
    bool stopping;        // under lock
    int busy;             // under lock: helpers still on the current task
    RenderTask task;      // under lock
    int items;            // under lock
    std::atomic<int> next_item;
};
RenderWorkers render_workers;

void take_items(RenderTask task, int items, int worker) {
    for (;;) {
        int item = render_workers.next_item.fetch_add(1, std::memory_order_relaxed);
        if (item >= items) return;
        task.run(task.context, item, worker);
    }
}

// `seen` is the generation when the helper was started: any later task is its to join,
// even one posted before the thread first runs.
void helper_loop(int worker, uint64_t seen) {
    for (;;) {
        RenderTask task;
        int items;
        {
            std::unique_lock<std::mutex> hold(render_workers.lock);
            render_workers.task_posted.wait(
                hold, [&] { return render_workers.stopping || render_workers.generation != seen; });
            if (render_workers.stopping) return;
            seen = render_workers.generation;
            task = render_workers.task;
            items = render_workers.items;
        }
        take_items(task, items, worker);
        std::lock_guard<std::mutex> hold(render_workers.lock);
        if (--render_workers.busy == 0) render_workers.task_done.notify_one();
    }
}

}  // namespace

void start_render_workers(int count) {
    stop_render_workers();
    if (count > kMaxRenderWorkers) count = kMaxRenderWorkers;
    for (int worker = 1; worker < count; ++worker) {
        try {
            render_workers.helpers[worker - 1] = std::thread(helper_loop, worker, render_workers.generation);
        } catch (const std::system_error&) {
            break;  // render with the helpers that did start
        }
        ++render_workers.helper_count;
    }
}

void stop_render_workers() {
    if (render_workers.helper_count == 0) return;
    {
        std::lock_guard<std::mutex> hold(render_workers.lock);
        render_workers.stopping = true;
    }
    render_workers.task_posted.notify_all();
    for (int i = 0; i < render_workers.helper_count; ++i) render_workers.helpers[i].join();
    render_workers.helper_count = 0;
    std::lock_guard<std::mutex> hold(render_workers.lock);
    render_workers.stopping = false;
}

int render_worker_count() { return render_workers.helper_count + 1; }

void run_render_task(RenderTask task, int items) {
    if (items <= 0) return;
    if (render_workers.helper_count == 0 || items == 1) {
        for (int item = 0; item < items; ++item) task.run(task.context, item, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(render_workers.lock);
        render_workers.task = task;
        render_workers.items = items;
        render_workers.next_item.store(0, std::memory_order_relaxed);
        render_workers.busy = render_workers.helper_count;
        ++render_workers.generation;
    }
    render_workers.task_posted.notify_all();
    take_items(task, items, 0);
    std::unique_lock<std::mutex> hold(render_workers.lock);
    render_workers.task_done.wait(hold, [] { return render_workers.busy == 0; });
}

int choose_render_worker_count(int processor_count, int override_count) {
    int count = override_count >= 1 && override_count <= kMaxRenderWorkers ? override_count : processor_count;
    if (count < 1) return 1;
    return count > kMaxRenderWorkers ? kMaxRenderWorkers : count;
}
