#pragma once
#include <atomic>
#include <cstdint>

// Set by "Yes" on "Exit game?" (main thread) or by Ctrl+C / Ctrl+Break (the console's
// control handler thread); the frame loop ends when it is non-zero.
extern std::atomic<uint32_t> quit_requested;
