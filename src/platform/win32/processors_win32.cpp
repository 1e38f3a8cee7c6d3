/*
 * Gives the active processor count, clamped to 1..1024, and a thread count taken from the
 * environment, where 0 means no usable request.
 */
#include <windows.h>

#include "platform/platform.h"

int processor_count() {
    DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (count < 1) return 1;
    return count > 1024 ? 1024 : static_cast<int>(count);
}

int render_threads_requested() {
    wchar_t text[16];
    DWORD length = GetEnvironmentVariableW(L"GLIMMERHOLT_RENDER_THREADS", text, 16);
    // 0: unset; 16 or more: too long for any accepted value (or the size needed).
    if (length == 0 || length >= 16) return 0;
    int value = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        value = value * 10 + static_cast<int>(text[i] - L'0');
        // Tested after each digit, so value never passes 10249 and can't overflow.
        if (value > 1024) return 0;
    }
    return value;
}
