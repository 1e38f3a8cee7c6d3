// Journal files on Windows: paths arrive as UTF-8 and are opened as wide paths with
// CreateFileW; the recording is written with WriteFile repeated until every byte is out,
// a replay reads the whole file. Limits: paths up to 1023 UTF-16 units; only ordinary
// disk files are read (a pipe or a console given as a journal is refused).
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

// Counted in UTF-16 units including the terminating zero, which leaves 1023 for the path itself.
constexpr int kPathCapacity = 1024;
constexpr int kErrorTextCapacity = 256;

// The recording's file. Process lifetime, main thread only.
struct JournalFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    wchar_t wide_path[kPathCapacity];
    char error_text[kErrorTextCapacity];
};
JournalFile journal_file;

// Turns a system error code into error_text and returns false on every path, so a caller can write
// "succeeded || note_error(...)" and pass the failure on in one expression. The trailing line
// break, spaces and full stops of the system message are trimmed so that the error number can
// follow on the same line.
bool note_error(DWORD error) {
    char reason[kErrorTextCapacity];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  reason, sizeof(reason), nullptr);
    while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' || reason[length - 1] == ' ' ||
                          reason[length - 1] == '.')) {
        --length;
    }
    // The length is given as a precision because trimming leaves no new terminator in reason. With
    // length 0 nothing is read from reason and just the number is reported.
    std::snprintf(journal_file.error_text, kErrorTextCapacity, "%.*s (error %lu)", static_cast<int>(length), reason,
                  static_cast<unsigned long>(error));
    return false;
}

// Fills the shared wide_path, which both the recording and the replay open from, so the result
// must be used before the next call. The length -1 makes the conversion include the terminating
// zero.
bool widen(const char* path) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, journal_file.wide_path, kPathCapacity) != 0) {
        return true;
    }
    std::snprintf(journal_file.error_text, kErrorTextCapacity, "the path is too long or not UTF-8");
    return false;
}

}  // namespace

bool create_journal_file(const char* path) {
    if (!widen(path)) return false;
    // CREATE_ALWAYS empties a file that already exists; other programs may read the recording
    // while it is open but not write to it.
    journal_file.handle = CreateFileW(journal_file.wide_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    return journal_file.handle != INVALID_HANDLE_VALUE || note_error(GetLastError());
}

bool append_journal_file(const uint8_t* bytes, uint32_t count) {
    if (journal_file.handle == INVALID_HANDLE_VALUE) return false;
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(journal_file.handle, bytes, count, &written, nullptr)) return note_error(GetLastError());
        // A successful write of nothing would repeat this loop forever, so it is reported as a
        // full disk.
        if (written == 0) return note_error(ERROR_DISK_FULL);
        // After a partial write the rest goes out next: of 100 bytes with 60 written, the pointer
        // moves on 60 and count becomes 40.
        bytes += written;
        count -= written;
    }
    return true;
}

bool close_journal_file() {
    if (journal_file.handle == INVALID_HANDLE_VALUE) return true;
    bool flushed = FlushFileBuffers(journal_file.handle) || note_error(GetLastError());
    // The close is attempted even when the flush failed, and the handle is then reset either way,
    // so a second close finds nothing open and returns true.
    bool closed = CloseHandle(journal_file.handle) || note_error(GetLastError());
    journal_file.handle = INVALID_HANDLE_VALUE;
    return flushed && closed;
}

JournalFileRead read_journal_file(const char* path, uint8_t* destination, uint32_t capacity, uint32_t* bytes_read) {
    *bytes_read = 0;
    if (!widen(path)) return kJournalFileUnreadable;
    HANDLE file = CreateFileW(journal_file.wide_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return note_error(GetLastError()), kJournalFileUnreadable;
    LARGE_INTEGER size{};
    JournalFileRead result = kJournalFileRead;
    // Checked before the size and the first read, since a pipe or console has no fixed size and a
    // read from it could wait for input.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        std::snprintf(journal_file.error_text, kErrorTextCapacity, "not a regular file");
        result = kJournalFileUnreadable;
    } else if (!GetFileSizeEx(file, &size)) {
        note_error(GetLastError());
        result = kJournalFileUnreadable;
    } else if (size.QuadPart > capacity) {
        result = kJournalFileTooLong;
    }
    uint32_t total = 0;
    // Stops at end of file, on an error or at a full buffer, so a file that grows after the size
    // check still can't overrun destination.
    while (result == kJournalFileRead && total < capacity) {
        DWORD got = 0;
        if (!ReadFile(file, destination + total, capacity - total, &got, nullptr)) {
            note_error(GetLastError());
            result = kJournalFileUnreadable;
        }
        if (got == 0) break;
        total += got;
    }
    CloseHandle(file);
    *bytes_read = result == kJournalFileRead ? total : 0;
    return result;
}

const char* journal_error_text() { return journal_file.error_text; }
