// Save file on Linux: "$XDG_DATA_HOME/Glimmerholt/save.dat" (an absolute XDG_DATA_HOME
// only, as the XDG convention asks), else "$HOME/.local/share/Glimmerholt/save.dat".
// The new content goes to save.tmp beside it, is flushed, renamed over the old file, and
// the folder is flushed so the rename itself survives a power cut.
// Limits: paths longer than kSavePathCapacity - 1 bytes are refused; a save file that is
// not a regular file (a FIFO, a device, a folder) counts as unreadable, never blocks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr size_t kSavePathCapacity = 4096;
constexpr char kFallbackFolder[] = "/.local/share";
constexpr char kSaveTail[] = "/Glimmerholt/save.dat";

// The two paths of the save. Process lifetime, main thread only; written by
// build_save_paths.
struct SavePaths {
    char save_path[kSavePathCapacity];
    char temp_save_path[kSavePathCapacity];
};
SavePaths save_paths;

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Copies base followed by tail into save_path; false if it does not fit.
bool join_save_path(const char* base, const char* middle) {
    const size_t base_length = std::strlen(base);
    const size_t middle_length = std::strlen(middle);
    const size_t tail_length = sizeof(kSaveTail) - 1;
    if (base_length + middle_length + tail_length + 1 > kSavePathCapacity) return false;
    char* out = save_paths.save_path;
    std::memcpy(out, base, base_length);
    std::memcpy(out + base_length, middle, middle_length);
    std::memcpy(out + base_length + middle_length, kSaveTail, tail_length + 1);
    return true;
}

// Creates every missing folder above the file name of path (like mkdir -p).
void create_parent_folders(char* path) {
    char* last_slash = std::strrchr(path, '/');
    if (last_slash == nullptr) return;
    for (char* cursor = path + 1; cursor <= last_slash; ++cursor) {
        if (*cursor != '/') continue;
        *cursor = '\0';
        mkdir(path, 0700);  // an existing folder is fine; a real failure shows at the write
        *cursor = '/';
    }
}

bool write_all_bytes(int file, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        const ssize_t written = write(file, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<uint32_t>(written);
    }
    return true;
}

// Makes the rename durable; a folder that cannot be flushed does not undo the save.
void flush_save_folder() {
    char* last_slash = std::strrchr(save_paths.save_path, '/');
    if (last_slash == nullptr) return;
    *last_slash = '\0';
    const int folder = open(save_paths.save_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    *last_slash = '/';
    if (folder < 0) return;
    fsync(folder);
    close(folder);
}

bool write_temporary_file(const uint8_t* bytes, uint32_t count) {
    const int file = open(save_paths.temp_save_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const bool written = write_all_bytes(file, bytes, count);
    const bool flushed = written && fsync(file) == 0;
    const bool closed = close(file) == 0;
    return written && flushed && closed;
}

}  // namespace

bool build_save_paths(bool create_folder) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    bool built = false;
    if (is_absolute(data_home)) {
        built = join_save_path(data_home, "");
    } else if (is_absolute(home)) {
        built = join_save_path(home, kFallbackFolder);
    }
    if (!built) return false;
    if (create_folder) create_parent_folders(save_paths.save_path);
    std::memcpy(save_paths.temp_save_path, save_paths.save_path, kSavePathCapacity);
    const size_t length = std::strlen(save_paths.temp_save_path);
    std::memcpy(save_paths.temp_save_path + length - 3, "tmp", 3);
    return true;
}

SaveFileRead read_save_file(uint8_t* destination, uint32_t capacity, uint32_t* bytes_read) {
    *bytes_read = 0;
    // Non-blocking so that a FIFO in the file's place cannot stall the start-up.
    const int file = open(save_paths.save_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return (errno == ENOENT || errno == ENOTDIR) ? kSaveFileAbsent : kSaveFileUnreadable;
    struct stat status {};
    bool ok = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    uint32_t total = 0;
    while (ok && total < capacity) {
        const ssize_t got = read(file, destination + total, capacity - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        total += static_cast<uint32_t>(got);
    }
    if (close(file) != 0) ok = false;
    if (!ok) return kSaveFileUnreadable;
    *bytes_read = total;
    return kSaveFileRead;
}

bool replace_save_file(const uint8_t* bytes, uint32_t count) {
    if (!write_temporary_file(bytes, count) || std::rename(save_paths.temp_save_path, save_paths.save_path) != 0) {
        unlink(save_paths.temp_save_path);
        return false;
    }
    flush_save_folder();
    return true;
}
