/*
 * Defines the quit flag shared between threads; zero means keep running.
 */
#include "core/quit.h"

std::atomic<uint32_t> quit_requested{0};
