// Journal files on Linux: created with open(2) and written with write(2) repeated until
// every byte is out; read whole into the caller's buffer. Limits: only regular files are
// read, so a FIFO or a device given as a journal never blocks the replay.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_fully.h"
#include "platform/platform.h"

namespace {

constexpr size_t kErrorTextCapacity = 256;

// The recording's file. Process lifetime, main thread only.
struct JournalFile {
    int fd = -1;
    char error_text[kErrorTextCapacity];
};
JournalFile journal_file;

bool note_error(int error) {
    std::snprintf(journal_file.error_text, kErrorTextCapacity, "%s", std::strerror(error));
    return false;
}

}  // namespace

bool create_journal_file(const char* path) {
    journal_file.fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return journal_file.fd >= 0 || note_error(errno);
}

bool append_journal_file(const uint8_t* bytes, uint32_t count) {
    if (journal_file.fd < 0) return false;
    int error = 0;
    return write_fully(journal_file.fd, bytes, count, &error) || note_error(error);
}

bool close_journal_file() {
    if (journal_file.fd < 0) return true;
    bool synced = fsync(journal_file.fd) == 0 || note_error(errno);
    bool closed = close(journal_file.fd) == 0 || note_error(errno);
    journal_file.fd = -1;
    return synced && closed;
}

JournalFileRead read_journal_file(const char* path, uint8_t* destination, uint32_t capacity, uint32_t* bytes_read) {
    *bytes_read = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return note_error(errno), kJournalFileUnreadable;
    struct stat status {};
    bool regular = fstat(fd, &status) == 0 ? S_ISREG(status.st_mode) : note_error(errno);
    if (!regular) {
        if (status.st_mode != 0) std::snprintf(journal_file.error_text, kErrorTextCapacity, "not a regular file");
        close(fd);
        return kJournalFileUnreadable;
    }
    if (static_cast<uint64_t>(status.st_size) > capacity) {
        close(fd);
        return kJournalFileTooLong;
    }
    uint32_t total = 0;
    for (;;) {
        ssize_t got = read(fd, destination + total, capacity - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            note_error(errno);
            close(fd);
            return kJournalFileUnreadable;
        }
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
        if (total == capacity) break;
    }
    close(fd);
    *bytes_read = total;
    return kJournalFileRead;
}

const char* journal_error_text() { return journal_file.error_text; }
