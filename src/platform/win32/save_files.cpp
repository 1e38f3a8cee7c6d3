// Save file on Windows: "%APPDATA%\Glimmerholt\save.dat", written through save.tmp in the
// same folder and moved over the old file with MoveFileExW in one step.
// save.tmp is never written through: whatever is found under that name (a link or
// junction, a left-over file or folder) is moved aside first and the file is created anew
// with CREATE_NEW, which refuses anything that appeared there meanwhile.
// Limits: APPDATA must be 1 to 237 characters long, so that the whole path fits in 260.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

constexpr DWORD kPathCapacity = 260;
constexpr DWORD kAppDataRoom = 238;  // 237 characters and the terminating zero
constexpr char kSaveTail[] = "\\Glimmerholt\\save.dat";
constexpr DWORD kSaveTailLength = sizeof(kSaveTail) - 1;  // 21
constexpr DWORD kFolderTailLength = 12;                  // "\Glimmerholt"
constexpr DWORD kFileNameLength = 8;                     // "save.dat"
constexpr int kMaxNumberedNames = 999;
constexpr int kTextCapacity = 1024;
static_assert(kTextCapacity <= kSaveTextCapacity);
static_assert(kAppDataRoom - 1 + kSaveTailLength + 1 <= kPathCapacity);

// The two paths of the save. Process lifetime, main thread only; written by
// build_save_paths.
struct SavePaths {
    wchar_t save_path[kPathCapacity];
    wchar_t temp_save_path[kPathCapacity];
    wchar_t numbered_path[kPathCapacity];  // a free "name-N" beside the save, when one is needed
    char path_text[kTextCapacity];         // save_path in UTF-8
    char error_text[kTextCapacity];        // why the latest failed call failed
};
SavePaths save_paths;

// Records the step that failed with the system's reason (GetLastError at the call).
void note_error(const char* step) {
    const DWORD error = GetLastError();
    char reason[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  reason, sizeof(reason), nullptr);
    while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' || reason[length - 1] == ' ')) {
        --length;
    }
    reason[length] = '\0';
    std::snprintf(save_paths.error_text, kTextCapacity, "%s: %s%s(error %lu)", step, reason, length > 0 ? " " : "",
                  static_cast<unsigned long>(error));
}

// Fills numbered_path with "<folder>\<stem>-<number><suffix>"; false if it does not fit.
bool build_numbered_path(const char* stem, int number, const char* suffix) {
    char name[64];
    const int name_length = std::snprintf(name, sizeof(name), "%s-%d%s", stem, number, suffix);
    DWORD path_length = 0;
    while (path_length < kPathCapacity && save_paths.save_path[path_length] != L'\0') ++path_length;
    if (path_length < kFileNameLength || name_length <= 0 || name_length >= static_cast<int>(sizeof(name))) return false;
    const DWORD folder_length = path_length - kFileNameLength;  // keeps the backslash
    if (folder_length + static_cast<DWORD>(name_length) + 1 > kPathCapacity) return false;
    for (DWORD i = 0; i < folder_length; ++i) save_paths.numbered_path[i] = save_paths.save_path[i];
    for (int i = 0; i <= name_length; ++i) save_paths.numbered_path[folder_length + i] = static_cast<wchar_t>(name[i]);
    return true;
}

bool moved_to_free_name(const wchar_t* from) {
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces what is there.
    return MoveFileExW(from, save_paths.numbered_path, MOVEFILE_WRITE_THROUGH) != 0;
}

bool name_exists_error() {
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// Whatever is under the temporary name is moved to the first free "save.tmp-N.old", never
// opened or deleted: Wine resolves a Unix symbolic link when it opens or deletes a file,
// so DeleteFileW would remove the link's target, while a move renames the link itself
// (as it does a Windows link or junction). Only a killed save leaves a file behind there.
bool clear_temporary_path() {
    if (GetFileAttributesW(save_paths.temp_save_path) == INVALID_FILE_ATTRIBUTES) return true;
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        if (!build_numbered_path("save.tmp", number, ".old")) break;
        if (moved_to_free_name(save_paths.temp_save_path)) return true;
        if (!name_exists_error()) break;
    }
    note_error("moving the old save.tmp aside");
    return false;
}

bool write_temporary_file(const uint8_t* bytes, uint32_t count) {
    if (!clear_temporary_path()) return false;
    HANDLE file = CreateFileW(save_paths.temp_save_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        note_error("creating save.tmp");
        return false;
    }
    DWORD written = 0;
    const bool call_succeeded = WriteFile(file, bytes, count, &written, nullptr) != 0;
    const bool wrote = call_succeeded && written == count;
    if (!call_succeeded) note_error("writing save.tmp");
    if (call_succeeded && !wrote) {
        std::snprintf(save_paths.error_text, kTextCapacity, "writing save.tmp: only %lu of %u bytes were written",
                      static_cast<unsigned long>(written), count);
    }
    const bool flushed = wrote && FlushFileBuffers(file) != 0;
    if (wrote && !flushed) note_error("flushing save.tmp");
    const bool closed = CloseHandle(file) != 0;
    if (wrote && flushed && !closed) note_error("closing save.tmp");
    if (wrote && flushed && closed) return true;
    DeleteFileW(save_paths.temp_save_path);
    return false;
}

}  // namespace

bool build_save_paths(bool create_folder) {
    wchar_t* path = save_paths.save_path;
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", path, kAppDataRoom);
    if (length == 0 || length >= kAppDataRoom) {
        std::snprintf(save_paths.error_text, kTextCapacity, "%s",
                      "no save location: APPDATA is not set or longer than 237 characters");
        save_paths.path_text[0] = '\0';
        return false;
    }
    for (DWORD i = 0; i <= kSaveTailLength; ++i) path[length + i] = static_cast<wchar_t>(kSaveTail[i]);
    if (create_folder) {
        path[length + kFolderTailLength] = L'\0';
        CreateDirectoryW(path, nullptr);  // an existing folder is fine
        path[length + kFolderTailLength] = L'\\';
    }
    const DWORD total = length + kSaveTailLength;
    for (DWORD i = 0; i <= total; ++i) save_paths.temp_save_path[i] = path[i];
    save_paths.temp_save_path[total - 3] = L't';
    save_paths.temp_save_path[total - 2] = L'm';
    save_paths.temp_save_path[total - 1] = L'p';
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, save_paths.path_text, kTextCapacity, nullptr, nullptr) == 0) {
        save_paths.path_text[0] = '\0';
    }
    return true;
}

SaveFileRead read_save_file(uint8_t* destination, uint32_t capacity, uint32_t* bytes_read) {
    *bytes_read = 0;
    HANDLE file = CreateFileW(save_paths.save_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? kSaveFileAbsent
                                                                                : kSaveFileUnreadable;
    }
    DWORD got = 0;
    const bool read = ReadFile(file, destination, capacity, &got, nullptr) != 0;
    const bool closed = CloseHandle(file) != 0;
    if (!read || !closed) return kSaveFileUnreadable;
    *bytes_read = got;
    return kSaveFileRead;
}

bool replace_save_file(const uint8_t* bytes, uint32_t count) {
    if (!write_temporary_file(bytes, count)) return false;
    if (MoveFileExW(save_paths.temp_save_path, save_paths.save_path,
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    note_error("replacing save.dat");
    DeleteFileW(save_paths.temp_save_path);
    return false;
}

// A hard link keeps the bytes under the new name while save.dat stays in place until the
// replacement; where the file system has none, the file is moved aside instead. Neither
// replaces an existing name.
bool keep_save_file_aside(char* kept_name, uint32_t capacity) {
    kept_name[0] = '\0';
    const DWORD attributes = GetFileAttributesW(save_paths.save_path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        note_error("looking at save.dat");
        return false;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        if (!build_numbered_path("save.unreadable", number, ".dat")) break;
        bool kept = CreateHardLinkW(save_paths.numbered_path, save_paths.save_path, nullptr) != 0;
        if (!kept && !name_exists_error()) kept = moved_to_free_name(save_paths.save_path);
        if (!kept) {
            if (name_exists_error()) continue;
            break;
        }
        std::snprintf(kept_name, capacity, "save.unreadable-%d.dat", number);
        return true;
    }
    note_error("keeping the unreadable save.dat");
    return false;
}

bool free_kept_save_name(char* kept_name, uint32_t capacity) {
    kept_name[0] = '\0';
    const DWORD attributes = GetFileAttributesW(save_paths.save_path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return false;
    }
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        if (!build_numbered_path("save.unreadable", number, ".dat")) return false;
        if (GetFileAttributesW(save_paths.numbered_path) != INVALID_FILE_ATTRIBUTES) continue;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) continue;
        std::snprintf(kept_name, capacity, "save.unreadable-%d.dat", number);
        return true;
    }
    return false;
}

const char* save_error_text() { return save_paths.error_text; }

const char* save_path_text() { return save_paths.path_text; }
