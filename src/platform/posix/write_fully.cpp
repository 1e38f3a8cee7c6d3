/*
 * Loops over write until the buffer is out, since one call may take just part of it.
 */
#include "platform/posix/write_fully.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

bool write_fully(int fd, const void* bytes, size_t count, int* error) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t written = write(fd, at, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (error != nullptr) *error = written == 0 ? ENOSPC : errno;
            return false;
        }
        // If 3 of 10 bytes were taken, the next call offers the remaining 7.
        at += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}
