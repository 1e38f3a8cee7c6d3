// Save file on Windows: "%APPDATA%\Glimmerholt\save.dat", written through save.tmp in the
// same folder and moved over the old file with MoveFileExW in one step.
// Limits: APPDATA must be 1 to 237 characters long, so that the whole path fits in 260.
#include <windows.h>

#include "platform/platform.h"

namespace {

constexpr DWORD kPathCapacity = 260;
constexpr DWORD kAppDataRoom = 238;  // 237 characters and the terminating zero
constexpr char kSaveTail[] = "\\Glimmerholt\\save.dat";
constexpr DWORD kSaveTailLength = sizeof(kSaveTail) - 1;  // 21
constexpr DWORD kFolderTailLength = 12;                  // "\Glimmerholt"
static_assert(kAppDataRoom - 1 + kSaveTailLength + 1 <= kPathCapacity);

// The two paths of the save. Process lifetime, main thread only; written by
// build_save_paths.
struct SavePaths {
    wchar_t save_path[kPathCapacity];
    wchar_t temp_save_path[kPathCapacity];
};
SavePaths save_paths;

bool write_temporary_file(const uint8_t* bytes, uint32_t count) {
    HANDLE file = CreateFileW(save_paths.temp_save_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool wrote = WriteFile(file, bytes, count, &written, nullptr) != 0 && written == count;
    const bool flushed = wrote && FlushFileBuffers(file) != 0;
    const bool closed = CloseHandle(file) != 0;
    if (wrote && flushed && closed) return true;
    DeleteFileW(save_paths.temp_save_path);
    return false;
}

}  // namespace

bool build_save_paths(bool create_folder) {
    wchar_t* path = save_paths.save_path;
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", path, kAppDataRoom);
    if (length == 0 || length >= kAppDataRoom) return false;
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
    DeleteFileW(save_paths.temp_save_path);
    return false;
}
