/*
 * Reads the online processor count, held within 1 to 1024, and a thread count from the
 * environment.
 */
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"

int processor_count() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1) return 1;
    return count > 1024 ? 1024 : static_cast<int>(count);
}

int render_threads_requested() {
    const char* text = std::getenv("GLIMMERHOLT_RENDER_THREADS");
    if (text == nullptr || *text == '\0') return 0;
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + (*c - '0');
        // Tested after each digit, so a long number returns 0 before value can overflow.
        if (value > 1024) return 0;
    }
    return value;
}
