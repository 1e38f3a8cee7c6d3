// Clock and sleep on Windows: the performance counter and Sleep.
#include <windows.h>

#include "platform/platform.h"

int64_t read_counter() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

int64_t counter_frequency() {
    // Fixed at boot; read once.
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

void sleep_milliseconds(uint32_t milliseconds) {
    Sleep(milliseconds);
}
