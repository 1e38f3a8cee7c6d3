#pragma once
#include <csignal>

// The terminal's standard output, shared by the game's threads (write_all in platform.h,
// defined beside these) and the console's signal handlers, and kept apart from both the
// console and the input backend, which each write to it.

// The signals that end or stop the game cleanly; held back while the game's threads
// write, so that no escape sequence is cut by a handler's own output.
constexpr int kControlSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};

// Keeps the game's threads from writing and waits (a bounded time) for a write under way
// to finish; async-signal-safe.
void hold_output_from_signal();

// Lets the game's threads write again; async-signal-safe.
void release_output_from_signal();
