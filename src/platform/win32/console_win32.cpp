// The Windows console: standard handles, console modes, the alternate screen through
// escape sequences or a screen buffer of the game's own in legacy mode, the cursor, the
// control handler, and frames written with WriteFile or WriteConsoleOutputA.
// Limits: the console's content is never lost behind the game's back, so it never asks
// for a redraw.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "console/cell_frame.h"
#include "core/options.h"
#include "platform/console_control.h"
#include "platform/console_mode_query.h"
#include "platform/escape_probe.h"
#include "platform/platform.h"
#include "platform/win32/console_handles.h"

namespace {

// The console as found and the buffer frames go to. Process lifetime; main thread only
// (the control handler touches nothing here).
struct Win32Console {
    HANDLE input_handle;
    HANDLE standard_output;
    HANDLE active_output;  // standard_output, or the game's own buffer in legacy mode
    DWORD saved_input_mode;
    DWORD saved_output_mode;
    CONSOLE_CURSOR_INFO saved_cursor;
    ConsolePalette legacy_palette;  // the colours active_output shows in legacy mode
    bool synchronized_output;       // the console answered that it can hold a frame back
};
Win32Console console;

// The legacy frame's cells, then as the CHAR_INFO records WriteConsoleOutputA wants
// (LegacyCell has their layout). Process lifetime, main thread only.
LegacyCells legacy_frame_cells;
CHAR_INFO legacy_records[kMaxFrameCells];
static_assert(sizeof(CHAR_INFO) == sizeof(LegacyCell));

constexpr DWORD kInputModeCleared = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                                    ENABLE_VIRTUAL_TERMINAL_INPUT;
constexpr DWORD kInputModeSet = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
static_assert(kInputModeCleared == 0x246 && kInputModeSet == 0x98);
constexpr DWORD kOutputModeFull = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                  DISABLE_NEWLINE_AUTO_RETURN;
constexpr DWORD kOutputModeBasic = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
static_assert(kOutputModeFull == 0xD && kOutputModeBasic == 0x5);

bool write_handle(HANDLE handle, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, count, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

ControlEvent control_event_of(DWORD control_type) {
    switch (control_type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return kControlInterrupt;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return kControlClose;
        default:
            return kControlOther;
    }
}

// For a close the answer waits until the game is saved and the console given back: the
// system ends the process as soon as the handler returns.
BOOL WINAPI console_ctrl_handler(DWORD control_type) {
    return answer_control_event(control_event_of(control_type), kCloseWaitMilliseconds) ? TRUE : FALSE;
}

}  // namespace

void remember_command_line(int, char**) {}

bool has_option(const char* name) {
    return line_has_option(GetCommandLineW(), name);
}

bool option_value(const char* name, char* value, uint32_t capacity) {
    const wchar_t* word = line_option_value(GetCommandLineW(), name);
    if (word == nullptr || capacity == 0) return false;
    // The word ends at a space or a tab, or at the closing quote when it starts with one.
    bool quoted = *word == L'"';
    const wchar_t* end = quoted ? ++word : word;
    while (*end != 0 && (quoted ? *end != L'"' : (*end != L' ' && *end != L'\t'))) ++end;
    int length = static_cast<int>(end - word);
    if (length == 0) return false;
    int written = WideCharToMultiByte(CP_UTF8, 0, word, length, value, static_cast<int>(capacity) - 1, nullptr, nullptr);
    if (written <= 0) return false;
    value[written] = '\0';
    return true;
}

void end_process(int exit_code) {
    ExitProcess(static_cast<UINT>(exit_code));
}

void write_standard_output(const uint8_t* bytes, uint32_t count) {
    write_handle(GetStdHandle(STD_OUTPUT_HANDLE), bytes, count);
}

void write_standard_error_line(const uint8_t* bytes, uint32_t count) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (write_handle(error, bytes, count)) write_handle(error, reinterpret_cast<const uint8_t*>("\r\n"), 2);
}

HANDLE active_console_output() { return console.active_output; }
HANDLE console_input_handle() { return console.input_handle; }

void request_dpi_awareness() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

bool read_console_state() {
    console.input_handle = GetStdHandle(STD_INPUT_HANDLE);
    console.standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
    console.active_output = console.standard_output;
    return GetConsoleMode(console.input_handle, &console.saved_input_mode) &&
           GetConsoleMode(console.standard_output, &console.saved_output_mode) &&
           GetConsoleCursorInfo(console.standard_output, &console.saved_cursor);
}

namespace {
DWORD game_input_mode() { return (console.saved_input_mode & ~kInputModeCleared) | kInputModeSet; }
}  // namespace

bool set_game_input_mode() {
    return SetConsoleMode(console.input_handle, game_input_mode()) != 0;
}

namespace {

bool set_escape_mode(HANDLE output, DWORD found_mode) {
    DWORD base = found_mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT);
    if (SetConsoleMode(output, base | kOutputModeFull)) return true;
    // Older consoles refuse DISABLE_NEWLINE_AUTO_RETURN but process escapes without it.
    return SetConsoleMode(output, base | kOutputModeBasic) != 0;
}

// The hidden screen buffer that the escape check writes on; open only during the check.
HANDLE probe_buffer = nullptr;

bool enable_standard_escape_mode() {
    return set_escape_mode(console.standard_output, console.saved_output_mode);
}
void restore_standard_output_mode() {
    SetConsoleMode(console.standard_output, console.saved_output_mode);
}
bool open_probe_buffer() {
    HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE || buffer == nullptr) return false;
    DWORD mode = 0;
    if (!GetConsoleMode(buffer, &mode) || !set_escape_mode(buffer, mode)) {
        CloseHandle(buffer);
        return false;
    }
    probe_buffer = buffer;
    return true;
}
void close_probe_buffer() {
    CloseHandle(probe_buffer);
    probe_buffer = nullptr;
}
bool move_probe_cursor(int32_t column, int32_t row) {
    return SetConsoleCursorPosition(probe_buffer, {static_cast<SHORT>(column), static_cast<SHORT>(row)}) != 0;
}
bool write_probe(const uint8_t* bytes, uint32_t count) {
    return write_handle(probe_buffer, bytes, count);
}
bool read_probe_cursor(int32_t* column, int32_t* row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(probe_buffer, &info)) return false;
    *column = info.dwCursorPosition.X;
    *row = info.dwCursorPosition.Y;
    return true;
}

const EscapeOutputConsole kWin32EscapeOutput = {
    enable_standard_escape_mode, restore_standard_output_mode, open_probe_buffer, close_probe_buffer,
    {move_probe_cursor, write_probe, read_probe_cursor}};

bool write_query(const uint8_t* bytes, uint32_t count) {
    return write_handle(console.standard_output, bytes, count);
}

// The characters of the key presses that arrive within the wait: with virtual terminal
// input on, the console's answers come as such presses, one character each.
int32_t read_reply_characters(uint8_t* bytes, uint32_t capacity, uint32_t wait_milliseconds) {
    const DWORD waited = WaitForSingleObject(console.input_handle, wait_milliseconds);
    if (waited == WAIT_TIMEOUT) return 0;
    if (waited != WAIT_OBJECT_0) return -1;
    INPUT_RECORD records[64];
    const DWORD wanted = capacity < 64 ? capacity : 64;
    DWORD read = 0;
    if (!ReadConsoleInputW(console.input_handle, records, wanted, &read)) return -1;
    int32_t count = 0;
    for (DWORD i = 0; i < read && i < wanted; ++i) {
        if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown) continue;
        const WCHAR character = records[i].Event.KeyEvent.uChar.UnicodeChar;
        if (character != 0 && character < 0x80) bytes[count++] = static_cast<uint8_t>(character);
    }
    return count;
}

uint32_t milliseconds_now() { return GetTickCount(); }

const ConsoleReplyChannel kWin32Replies = {write_query, read_reply_characters, milliseconds_now};

// Asked with virtual terminal input on for the wait only; what is read meanwhile (the
// answers and any keys typed) is taken from the input, so none of it counts as a key.
bool ask_console_for_synchronized_output() {
    if (!SetConsoleMode(console.input_handle, game_input_mode() | ENABLE_VIRTUAL_TERMINAL_INPUT)) return false;
    const bool supported = ask_synchronized_output(kWin32Replies);
    SetConsoleMode(console.input_handle, game_input_mode());
    return supported;
}

}  // namespace

// The check runs on a buffer of the game's own that is never shown and is closed again,
// so nothing of it is ever seen. A console that interprets escapes is then asked whether
// it can hold frames back (Windows Terminal can; the classic host does not answer that).
bool enable_escape_output() {
    if (!choose_escape_output(kWin32EscapeOutput)) return false;
    console.synchronized_output = ask_console_for_synchronized_output();
    return true;
}

bool output_wrapped_at_start() {
    return (console.saved_output_mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
}

// The colours the console really shows for its 16 attribute colours; the fixed table where
// it does not say or answers with a table that cannot be what it shows.
ConsolePalette reported_palette(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFOEX info = {};
    info.cbSize = sizeof(info);
    if (!GetConsoleScreenBufferInfoEx(output, &info)) return kFixedConsolePalette;
    uint32_t table[16];
    for (int index = 0; index < 16; ++index) table[index] = info.ColorTable[index];
    return colour_table_usable(table) ? palette_from_colour_table(table) : kFixedConsolePalette;
}

bool activate_own_screen_buffer() {
    HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE || buffer == nullptr) {
        console.active_output = console.standard_output;
        console.legacy_palette = reported_palette(console.standard_output);
        return false;
    }
    console.active_output = buffer;
    console.legacy_palette = reported_palette(buffer);
    return SetConsoleActiveScreenBuffer(buffer) != 0;
}

void hide_console_cursor() {
    CONSOLE_CURSOR_INFO hidden = console.saved_cursor;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(console.active_output, &hidden);
}

void discard_console_input() {
    FlushConsoleInputBuffer(console.input_handle);
}

void install_control_handler() {
    SetConsoleCtrlHandler(console_ctrl_handler, TRUE);
}

void release_own_screen_buffer() {
    if (console.active_output == console.standard_output) return;
    SetConsoleActiveScreenBuffer(console.standard_output);
    CloseHandle(console.active_output);
    console.active_output = console.standard_output;
}

void restore_console_modes() {
    SetConsoleCursorInfo(console.standard_output, &console.saved_cursor);
    SetConsoleMode(console.standard_output, console.saved_output_mode);
    SetConsoleMode(console.input_handle, console.saved_input_mode);
}

bool read_console_window(ConsoleWindow* window) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console.active_output, &info)) return false;
    const SMALL_RECT& visible = info.srWindow;
    *window = {visible.Left, visible.Top, visible.Right - visible.Left + 1, visible.Bottom - visible.Top + 1};
    return true;
}

bool write_all(const uint8_t* bytes, uint32_t count) {
    return write_handle(console.active_output, bytes, count);
}

bool take_redraw_request() {
    return false;
}

bool synchronized_output_supported() {
    return console.synchronized_output;
}

bool frames_drawn_for_tmux() {
    return false;
}

void hold_control_signals(bool) {}

bool present_legacy(const CellGrid& grid, int32_t left, int32_t top, int32_t width, int32_t height) {
    fill_legacy_cells(legacy_frame_cells, grid, width, height, console.legacy_palette);
    keep_crosshair_apart(legacy_frame_cells, width, height);
    std::memcpy(legacy_records, legacy_frame_cells.cells, sizeof(LegacyCell) * static_cast<size_t>(width * height));
    COORD size = {static_cast<SHORT>(width), static_cast<SHORT>(height)};
    COORD origin = {0, 0};
    SMALL_RECT target = {static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(left + width - 1),
                         static_cast<SHORT>(top + height - 1)};
    return WriteConsoleOutputA(console.active_output, legacy_records, size, origin, &target) != 0;
}
