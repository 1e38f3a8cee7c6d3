// The window calls of the display mode on Windows: user32 for the window (styles,
// rectangles, placement, the monitor, SendInput) and the console for its window, its
// display mode and its pending input.
// Wine: its console window has the class "WineConsoleClass" and plays the classic host's
// part; SetConsoleDisplayMode fails there, so the borderless popup is what makes Wine's
// console cover the screen; SetWindowPlacement fails on the console host's window (it
// belongs to another process), so the placement goes back by ShowWindow and SetWindowPos.
// Maximising needs a window manager.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/console_handles.h"

namespace {

constexpr DWORD kPeekCapacity = 128;

HWND hwnd(WindowHandle window) { return static_cast<HWND>(window); }

int64_t now_milliseconds() { return static_cast<int64_t>(GetTickCount64()); }
void sleep_for(uint32_t milliseconds) { Sleep(milliseconds); }
void dpi_awareness() { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }
WindowHandle console_window() { return GetConsoleWindow(); }
WindowHandle root_owner(WindowHandle window) { return GetAncestor(hwnd(window), GA_ROOTOWNER); }

WindowHost host_of(WindowHandle window) {
    if (window == nullptr) return kHostOther;
    if (window_class_is(hwnd(window), "ConsoleWindowClass") || window_class_is(hwnd(window), "WineConsoleClass")) {
        return kHostClassicConsole;
    }
    return window_class_is(hwnd(window), "CASCADIA_HOSTING_WINDOW_CLASS") ? kHostTerminalWindow : kHostOther;
}

bool is_visible(WindowHandle window) { return window != nullptr && IsWindowVisible(hwnd(window)); }
bool is_minimized(WindowHandle window) { return window != nullptr && IsIconic(hwnd(window)); }
uint32_t owner_thread(WindowHandle window) {
    return window != nullptr ? GetWindowThreadProcessId(hwnd(window), nullptr) : 0;
}

bool read_styles(WindowHandle window, uint32_t* style, uint32_t* extended_style) {
    if (window == nullptr || !IsWindow(hwnd(window))) return false;
    *style = static_cast<uint32_t>(GetWindowLongW(hwnd(window), GWL_STYLE));
    *extended_style = static_cast<uint32_t>(GetWindowLongW(hwnd(window), GWL_EXSTYLE));
    return true;
}

// SetWindowLongW returns 0 both on failure and when the old value was 0: it failed only
// if the last error, cleared before, is set afterwards.
bool write_long(WindowHandle window, int index, uint32_t value) {
    if (window == nullptr) return false;
    SetLastError(0);
    LONG previous = SetWindowLongW(hwnd(window), index, static_cast<LONG>(value));
    return previous != 0 || GetLastError() == 0;
}
bool write_style(WindowHandle window, uint32_t style) { return write_long(window, GWL_STYLE, style); }
bool write_extended_style(WindowHandle window, uint32_t style) { return write_long(window, GWL_EXSTYLE, style); }

WindowRect from_rect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

bool window_rect(WindowHandle window, WindowRect* out) {
    RECT rect;
    if (window == nullptr || !GetWindowRect(hwnd(window), &rect)) return false;
    *out = from_rect(rect);
    return true;
}

bool monitor_rect(WindowHandle window, WindowRect* out) {
    if (window == nullptr) return false;
    HMONITOR monitor = MonitorFromWindow(hwnd(window), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return false;
    *out = from_rect(info.rcMonitor);
    return true;
}

bool client_rect(WindowHandle window, WindowRect* out) {
    RECT rect;
    if (window == nullptr || !GetClientRect(hwnd(window), &rect)) return false;
    *out = from_rect(rect);
    return true;
}

bool show(WindowHandle window, ShowCommand command) {
    if (window == nullptr) return false;
    ShowWindow(hwnd(window), static_cast<int>(command));  // returns the previous visibility, not success
    return true;
}

bool read_placement(WindowHandle window, WindowPlacement* out) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (window == nullptr || !GetWindowPlacement(hwnd(window), &placement)) return false;
    *out = {placement.flags,
            placement.showCmd,
            placement.ptMinPosition.x,
            placement.ptMinPosition.y,
            placement.ptMaxPosition.x,
            placement.ptMaxPosition.y,
            from_rect(placement.rcNormalPosition)};
    return true;
}

bool write_placement(WindowHandle window, const WindowPlacement& saved) {
    if (window == nullptr) return false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    placement.flags = saved.flags;
    placement.showCmd = saved.show_command;
    placement.ptMinPosition = {saved.min_x, saved.min_y};
    placement.ptMaxPosition = {saved.max_x, saved.max_y};
    placement.rcNormalPosition = {saved.normal.left, saved.normal.top, saved.normal.right, saved.normal.bottom};
    if (SetWindowPlacement(hwnd(window), &placement)) return true;
    // Wine refuses SetWindowPlacement on a window of another process (the console host's):
    // the show state and then the normal rectangle are put back one by one instead.
    ShowWindow(hwnd(window), static_cast<int>(saved.show_command));
    if (saved.show_command != SW_SHOWNORMAL && saved.show_command != SW_RESTORE) return true;
    const WindowRect& rect = saved.normal;
    return SetWindowPos(hwnd(window), nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

bool move_onto(WindowHandle window, const WindowRect& rect) {
    if (window == nullptr) return false;
    return SetWindowPos(hwnd(window), nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW) != 0;
}

bool refresh_frame(WindowHandle window) {
    if (window == nullptr) return false;
    return SetWindowPos(hwnd(window), nullptr, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != 0;
}

bool set_host_display_mode(bool fullscreen) {
    COORD size{};
    return SetConsoleDisplayMode(active_console_output(), fullscreen ? CONSOLE_FULLSCREEN_MODE : CONSOLE_WINDOWED_MODE,
                                 &size) != 0;
}

bool bring_to_front(WindowHandle window) { return window != nullptr && SetForegroundWindow(hwnd(window)) != 0; }

uint32_t send_keys(const SyntheticKey* keys, uint32_t count) {
    INPUT events[4] = {};
    if (count > 4) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        events[i].type = INPUT_KEYBOARD;
        events[i].ki.wVk = keys[i].code;
        events[i].ki.dwFlags = keys[i].up ? KEYEVENTF_KEYUP : 0;
    }
    return SendInput(count, events, sizeof(INPUT));
}

INPUT_RECORD peeked_records[kPeekCapacity];  // main thread only; fixed so peeking never allocates

bool focus_lost_pending() {
    DWORD count = 0;
    if (!PeekConsoleInputW(console_input_handle(), peeked_records, kPeekCapacity, &count)) return false;
    for (DWORD i = count; i > 0; --i) {
        if (peeked_records[i - 1].EventType == FOCUS_EVENT) return !peeked_records[i - 1].Event.FocusEvent.bSetFocus;
    }
    return false;
}

void discard_input() { FlushConsoleInputBuffer(console_input_handle()); }

constexpr WindowSystem kWindowsWindows = {
    .now_milliseconds = now_milliseconds,
    .sleep_milliseconds = sleep_for,
    .request_dpi_awareness = dpi_awareness,
    .console_window = console_window,
    .root_owner = root_owner,
    .host_of = host_of,
    .is_visible = is_visible,
    .is_minimized = is_minimized,
    .owner_thread = owner_thread,
    .read_styles = read_styles,
    .write_style = write_style,
    .write_extended_style = write_extended_style,
    .window_rect = window_rect,
    .monitor_rect = monitor_rect,
    .client_rect = client_rect,
    .show = show,
    .read_placement = read_placement,
    .write_placement = write_placement,
    .move_onto = move_onto,
    .refresh_frame = refresh_frame,
    .set_host_display_mode = set_host_display_mode,
    .bring_to_front = bring_to_front,
    .send_keys = send_keys,
    .focus_lost_pending = focus_lost_pending,
    .discard_input = discard_input,
};

}  // namespace

const WindowSystem& system_windows() { return kWindowsWindows; }
