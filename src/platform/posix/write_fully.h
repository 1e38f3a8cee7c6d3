#pragma once
// The one way the terminal backend writes a whole buffer to a file descriptor.
#include <cstddef>

// Writes all count bytes, again after a signal interrupted a write (EINTR), and stops at
// the first failure or at a write that took nothing. error (if given) receives errno, or
// ENOSPC for a write that took nothing. Async-signal-safe: the fatal-signal restore uses it.
bool write_fully(int fd, const void* bytes, size_t count, int* error = nullptr);
