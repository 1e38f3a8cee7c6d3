// Save file on Linux: "$XDG_DATA_HOME/Glimmerholt/save.dat" (an absolute XDG_DATA_HOME
// only, as the XDG convention asks), else "$HOME/.local/share/Glimmerholt/save.dat".
// The new content goes to save.tmp beside it, is flushed, renamed over the old file, and
// the folder is flushed so the rename itself survives a power cut.
// save.tmp is never written through: whatever is found under that name (a planted link,
// a FIFO, a left-over folder) is taken away first and the file is created anew, refusing
// to open anything that appeared there meanwhile.
// Limits: paths longer than kSavePathCapacity - 1 bytes are refused; a save file that is
// not a regular file (a FIFO, a device, a folder) counts as unreadable, never blocks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_fully.h"
#include "platform/platform.h"

namespace {

constexpr size_t kSavePathCapacity = 4096;
constexpr char kFallbackFolder[] = "/.local/share";
constexpr char kSaveTail[] = "/Glimmerholt/save.dat";
constexpr int kMaxNumberedNames = 999;
constexpr size_t kErrorTextCapacity = 256;
static_assert(kSavePathCapacity <= kSaveTextCapacity && kErrorTextCapacity <= kSaveTextCapacity);

// The two paths of the save. Process lifetime, main thread only; written by
// build_save_paths.
struct SavePaths {
    char save_path[kSavePathCapacity];
    char temp_save_path[kSavePathCapacity];
    char numbered_path[kSavePathCapacity];  // a free "name-N" beside the save, when one is needed
    char error_text[kErrorTextCapacity];    // why the latest failed call failed
};
SavePaths save_paths;

// Records the step that failed with the system's reason (errno at the call).
void note_error(const char* step) {
    const int error = errno;
    std::snprintf(save_paths.error_text, kErrorTextCapacity, "%s: %s", step, std::strerror(error));
}

// Fills numbered_path with "<folder>/<stem>-<number><suffix>"; false if it does not fit.
bool build_numbered_path(const char* stem, int number, const char* suffix) {
    const char* last_slash = std::strrchr(save_paths.save_path, '/');
    const int folder_length = static_cast<int>(last_slash - save_paths.save_path);
    const int length = std::snprintf(save_paths.numbered_path, kSavePathCapacity, "%.*s/%s-%d%s", folder_length,
                                     save_paths.save_path, stem, number, suffix);
    return length > 0 && static_cast<size_t>(length) < kSavePathCapacity;
}

bool name_taken(const char* path) {
    struct stat status {};
    return lstat(path, &status) == 0 || errno != ENOENT;
}

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Copies base, middle and the save file's own tail into save_path; false if it does not fit.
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

bool write_all_bytes(int file, const uint8_t* bytes, uint32_t count) { return write_fully(file, bytes, count); }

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

// A folder under the temporary name that rmdir cannot take (it has contents) is moved
// to the first free "save.tmp-N.old", so that it cannot block every later save.
bool move_folder_off_temporary_path() {
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        if (!build_numbered_path("save.tmp", number, ".old")) break;
        if (name_taken(save_paths.numbered_path)) continue;
        if (std::rename(save_paths.temp_save_path, save_paths.numbered_path) == 0) return true;
        note_error("moving the folder save.tmp aside");
        return false;
    }
    errno = EEXIST;
    note_error("moving the folder save.tmp aside");
    return false;
}

// Takes away whatever is under the temporary name, without following it: a link goes,
// not its target.
bool clear_temporary_path() {
    struct stat status {};
    if (lstat(save_paths.temp_save_path, &status) != 0) {
        if (errno == ENOENT) return true;
        note_error("looking at save.tmp");
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        if (unlink(save_paths.temp_save_path) == 0 || errno == ENOENT) return true;
        note_error("removing the old save.tmp");
        return false;
    }
    if (rmdir(save_paths.temp_save_path) == 0) return true;
    if (errno == ENOTEMPTY || errno == EEXIST) return move_folder_off_temporary_path();
    note_error("removing the folder save.tmp");
    return false;
}

bool write_temporary_file(const uint8_t* bytes, uint32_t count) {
    if (!clear_temporary_path()) return false;
    // O_EXCL with O_CREAT fails on any name that exists, a dangling link included.
    const int file = open(save_paths.temp_save_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        note_error("creating save.tmp");
        return false;
    }
    const bool written = write_all_bytes(file, bytes, count);
    if (!written) note_error("writing save.tmp");
    const bool flushed = written && fsync(file) == 0;
    if (written && !flushed) note_error("flushing save.tmp");
    const bool closed = close(file) == 0;
    if (written && flushed && !closed) note_error("closing save.tmp");
    if (written && flushed && closed) return true;
    unlink(save_paths.temp_save_path);  // the file this save created, half written
    return false;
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
    if (!built) {
        std::snprintf(save_paths.error_text, kErrorTextCapacity, "%s",
                      "no save location: neither XDG_DATA_HOME nor HOME is an absolute path of a usable length");
        save_paths.save_path[0] = '\0';
        return false;
    }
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
    if (!write_temporary_file(bytes, count)) return false;
    if (std::rename(save_paths.temp_save_path, save_paths.save_path) != 0) {
        note_error("replacing save.dat");
        unlink(save_paths.temp_save_path);
        return false;
    }
    flush_save_folder();
    return true;
}

// A hard link keeps the file's bytes under the new name while save.dat stays in place
// until the replacement; link() never replaces an existing name.
bool keep_save_file_aside(char* kept_name, uint32_t capacity) {
    kept_name[0] = '\0';
    struct stat status {};
    if (lstat(save_paths.save_path, &status) != 0) {
        if (errno == ENOENT) return true;
        note_error("looking at save.dat");
        return false;
    }
    if (!S_ISREG(status.st_mode)) return true;  // nothing a game could be read from
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        if (!build_numbered_path("save.unreadable", number, ".dat")) break;
        if (link(save_paths.save_path, save_paths.numbered_path) != 0) {
            if (errno == EEXIST) continue;
            // A file system without hard links: move it aside instead, to a name still free.
            const bool no_links = errno == EPERM || errno == ENOTSUP || errno == EMLINK;
            if (!no_links || name_taken(save_paths.numbered_path) ||
                std::rename(save_paths.save_path, save_paths.numbered_path) != 0) {
                note_error("keeping the unreadable save.dat");
                return false;
            }
        }
        const char* name = std::strrchr(save_paths.numbered_path, '/') + 1;
        std::snprintf(kept_name, capacity, "%s", name);
        return true;
    }
    errno = EEXIST;
    note_error("keeping the unreadable save.dat");
    return false;
}

bool free_kept_save_name(char* kept_name, uint32_t capacity) {
    kept_name[0] = '\0';
    struct stat status {};
    if (lstat(save_paths.save_path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        if (!build_numbered_path("save.unreadable", number, ".dat")) return false;
        if (name_taken(save_paths.numbered_path)) continue;
        std::snprintf(kept_name, capacity, "%s", std::strrchr(save_paths.numbered_path, '/') + 1);
        return true;
    }
    return false;
}

const char* save_error_text() { return save_paths.error_text; }

const char* save_path_text() { return save_paths.save_path; }
