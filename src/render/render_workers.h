#pragma once
// A fixed pool of threads that render a frame's rows together with the thread that asks
// for the frame. Started once at start-up and stopped at shutdown; without it (or with a
// count of 1) every task runs on the calling thread alone, with the same result.

// Most workers a frame uses, the calling thread included; per-worker scratch is sized so.
constexpr int kMaxRenderWorkers = 32;

// One item of a task on one worker (0 is the calling thread), with the task's context:
// whatever the items read and where they write, owned by the caller for the length of the
// run. Items of a task are independent: they may run in any order and on any worker.
struct RenderTask {
    void (*run)(void* context, int item, int worker);
    void* context;
};

// Starts count - 1 helper threads (count clamped to 1..kMaxRenderWorkers) after stopping
// any running pool. If a thread cannot be started the pool keeps those that did. Main
// thread only, like every function here.
void start_render_workers(int count);

// Ends and joins the helper threads; afterwards the caller renders alone. Safe to call
// when no pool runs.
void stop_render_workers();

// Workers a task is spread over, the calling thread included: 1 without a pool.
int render_worker_count();

// Runs task for items 0..items-1, handing the items out one at a time to whichever worker
// is free, and returns when all are done; everything the items wrote is then visible to
// the caller.
void run_render_task(RenderTask task, int items);

// The worker count asked for: the override when it is a number in 1..kMaxRenderWorkers,
// else the processor count clamped to that range.
int choose_render_worker_count(int processor_count, int override_count);
