// Input on Windows: console input records, the foreground test for the classic console
// host and Windows Terminal, keys polled with GetAsyncKeyState, the low-level mouse hook
// that swallows primary-button presses inside the captured window, and the mouse
// capture (clip, centre, and a cursor hidden by a thread attached to the window's input).
// Limits: under Wine's consoles the hook and the capture work only in the windowed
// console (wineconsole); a console started from a terminal is never the foreground.
#include <windows.h>

#include <atomic>

#include "core/quit.h"
#include "platform/input_focus.h"
#include "platform/platform.h"
#include "platform/win32/console_handles.h"

namespace {

constexpr DWORD kCaptureReadyWaitMs = 500;
constexpr DWORD kThreadEndWaitMs = 1000;
constexpr DWORD kHookReadyWaitMs = 500;
// The wait in hold_cursor ends after 8 ms even when nothing arrives, so a new generation or a
// window that lost the foreground is noticed without any message.
constexpr DWORD kHoldWaitMs = 8;
constexpr DWORD kHoldWakeMask = QS_ALLINPUT | QS_TOUCH | QS_POINTER;
constexpr int kMaxHideCalls = 64;
// QS_ALLINPUT may already contain the touch and pointer bits, depending on the Windows version
// targeted; or-ing them in gives the same mask either way: 1279 + 2048 + 4096 = 7423.
static_assert(kHoldWakeMask == 7423);

// --- console records ---------------------------------------------------------------

INPUT_RECORD console_records[128];  // main thread only; fixed so reading never allocates

HANDLE input_handle() { return GetStdHandle(STD_INPUT_HANDLE); }

bool count_records(uint32_t* count) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_handle(), &waiting)) return false;
    *count = waiting;
    return true;
}

// Fills only the fields that belong to the record's kind, so kind has to be looked at first. Types
// without a case become kInputOther instead of being dropped, which keeps one output record for
// each console record consumed.
InputRecord convert_record(const INPUT_RECORD& source) {
    InputRecord record{};
    switch (source.EventType) {
        case KEY_EVENT:
            record.kind = kInputKey;
            record.key_down = source.Event.KeyEvent.bKeyDown ? 1 : 0;
            record.key_code = source.Event.KeyEvent.wVirtualKeyCode;
            break;
        case MOUSE_EVENT:
            record.kind = kInputMouse;
            record.button_state = source.Event.MouseEvent.dwButtonState;
            record.event_flags = source.Event.MouseEvent.dwEventFlags;
            break;
        case FOCUS_EVENT:
            record.kind = kInputFocus;
            record.focus_gained = source.Event.FocusEvent.bSetFocus ? 1 : 0;
            break;
        default: record.kind = kInputOther; break;
    }
    return record;
}

// ReadConsoleInputW blocks until at least one record is there, so a caller that must not wait asks
// count_records first. One call takes at most 128 records: with a capacity of 300, wanted is 128
// and the rest stay queued for the next call.
bool read_records(InputRecord* records, uint32_t capacity, uint32_t* count) {
    *count = 0;
    DWORD wanted = capacity < 128 ? capacity : 128;
    DWORD read = 0;
    if (!ReadConsoleInputW(input_handle(), console_records, wanted, &read)) return false;
    for (DWORD i = 0; i < read && i < wanted; ++i) records[i] = convert_record(console_records[i]);
    *count = read < wanted ? read : wanted;
    return true;
}

// --- window and keys ---------------------------------------------------------------

WindowHandle foreground_window() { return GetForegroundWindow(); }

// The classic console host's window, or the Windows Terminal window hosting the
// invisible pseudo-console window.
WindowHandle find_game_window() {
    HWND foreground = GetForegroundWindow();
    HWND console_window = GetConsoleWindow();
    if (foreground == nullptr || console_window == nullptr) return nullptr;
    HWND root_owner = GetAncestor(console_window, GA_ROOTOWNER);
    if (foreground == console_window || foreground == root_owner) return foreground;
    // A visible console window that is not in front means the classic host is in the background,
    // so the Terminal test below must not be reached. The next line applies the same rule to a
    // separate root owner.
    if (IsWindowVisible(console_window)) return nullptr;
    if (root_owner != nullptr && root_owner != console_window && IsWindowVisible(root_owner)) return nullptr;
    return window_class_is(foreground, "CASCADIA_HOSTING_WINDOW_CLASS") ? foreground : nullptr;
}

// The high bit is the state at this moment. The mask drops the low bit, which tells of a press
// since an earlier call and would report a key already released.
bool async_key_down(uint32_t code) { return (GetAsyncKeyState(static_cast<int>(code)) & 0x8000) != 0; }

bool system_key_down() {
    return async_key_down(VK_MENU) || async_key_down(VK_LWIN) || async_key_down(VK_RWIN);
}

// --- click hook --------------------------------------------------------------------

// The hook thread's handles. Process lifetime; written by the main thread at start-up
// and shutdown only.
struct ClickHookThread {
    // Manual-reset event, set once the hook thread has tried to install the hook, whether or not
    // that worked; click_hook_active holds the outcome.
    HANDLE ready;
    HANDLE thread;
    DWORD thread_id;
};
ClickHookThread click_hook_thread_state;

// Runs on the hook thread, called through its message loop. Returning 1 swallows the event, and
// CallNextHookEx lets it go on. A press is swallowed and counted only while the target is in front
// and no system key is down; click_held remembers it so that its release can be matched.
LRESULT CALLBACK click_hook_proc(int code, WPARAM message, LPARAM data) {
    // A compare-exchange of null for null reads the target as one atomic operation.
    WindowHandle target = nullptr;
    click_words.click_hook_target.compare_exchange_strong(target, nullptr);
    if (code < 0) return CallNextHookEx(nullptr, code, message, data);
    if (message == WM_LBUTTONUP) {
        // Clears the held mark whatever happens next. If it was already 0, the press was not
        // swallowed here, so the release has to reach whoever got the press.
        if (click_words.click_held.exchange(0) == 0) return CallNextHookEx(nullptr, code, message, data);
        // A swallowed press does not show in the asynchronous key state. If the button reads as
        // down, the system did see a press, and swallowing this release would leave the button
        // stuck down.
        if (async_key_down(VK_LBUTTON)) return CallNextHookEx(nullptr, code, message, data);
    }
    if (target == nullptr || GetForegroundWindow() != static_cast<HWND>(target)) {
        return CallNextHookEx(nullptr, code, message, data);
    }
    if (system_key_down()) return CallNextHookEx(nullptr, code, message, data);
    if (message == WM_LBUTTONDOWN) {
        // Only the change from 0 to 1 counts. Two presses without a release between them are both
        // swallowed but add 1 to click_count, not 2.
        if (click_words.click_held.exchange(1) == 0) click_words.click_count.fetch_add(1);
        return 1;
    }
    if (message == WM_LBUTTONUP) return 1;
    return CallNextHookEx(nullptr, code, message, data);
}

DWORD WINAPI click_hook_thread(LPVOID) {
    MSG message;
    // Makes Windows create this thread's message queue before ready is set, so that the WM_QUIT
    // posted by stop_click_hook has a queue to arrive in.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    HHOOK hook = nullptr;
    if (click_words.click_hook_stop.load() == 0) {
        // A low-level mouse hook is called in the context of the thread that installed it, by way
        // of its message loop. This thread must therefore keep pumping for as long as the hook is
        // in place.
        hook = SetWindowsHookExW(WH_MOUSE_LL, click_hook_proc, GetModuleHandleW(nullptr), 0);
    }
    // Stored before the event is set, so that a caller woken by ready finds the final outcome
    // here.
    click_words.click_hook_active.store(hook != nullptr ? 1 : 0);
    SetEvent(click_hook_thread_state.ready);
    if (hook != nullptr) {
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop
        // for both.
        while (click_words.click_hook_stop.load() == 0 && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        UnhookWindowsHookEx(hook);
    }
    click_words.click_hook_active.store(0);
    return 0;
}

// --- mouse capture -----------------------------------------------------------------

// The capture of the cursor for mouse look. One instance for the process; guarded by
// capture_lock except the atomic words, which the capture thread reads and writes.
// The fields from thread on are the thread block handed to capture_thread.
struct MouseCapture {
    HWND window;
    int32_t centre_x;
    int32_t centre_y;
    POINT saved_cursor_pos;
    RECT saved_clip;
    // The client area in screen coordinates when the capture was engaged. Moving or resizing the
    // window makes it differ from the current one, and that ends the capture.
    RECT clip;
    int32_t engaged;
    HANDLE thread;
    HANDLE stop_event;
    HANDLE ready_event;
    // The thread's own copy of the window, because a release sets window to null while the thread
    // may still be running.
    HWND thread_window;
    std::atomic<int32_t> cursor_hidden;
    // Increased by each release and each abandoned start. A capture thread whose start_generation
    // no longer matches it ends itself, even if it never sees the stop event.
    std::atomic<uint32_t> generation;
    // 1 while a start or a release owns the thread block. It is taken by compare-exchange, so only
    // one of them creates, stops or closes the thread and its events at a time.
    std::atomic<int32_t> busy;
    uint32_t start_generation;
};
MouseCapture mouse_capture;

bool rects_equal(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The right and bottom edges are outside: in a rectangle from 0 to 800, x = 799 is inside and x =
// 800 is not.
bool point_inside(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

bool client_rect_on_screen(HWND window, RECT* out) {
    if (window == nullptr || GetForegroundWindow() != window || !IsWindowVisible(window) || IsIconic(window)) {
        return false;
    }
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    POINT top_left{client.left, client.top};
    POINT bottom_right{client.right, client.bottom};
    if (!ClientToScreen(window, &top_left) || !ClientToScreen(window, &bottom_right)) return false;
    *out = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    return out->right > out->left && out->bottom > out->top;
}

bool capture_rect_still_valid(HWND window, const RECT& rect) {
    RECT now;
    // The foreground is tested again after measuring, since the focus can move to another window
    // between the calls.
    return client_rect_on_screen(window, &now) && rects_equal(now, rect) && GetForegroundWindow() == window;
}

// A thread_id of 0 accepts any owner. Once the capture thread is attached it passes the window's
// thread, because the attachment is of use only while that same thread owns the window.
bool window_usable(HWND window, DWORD thread_id) {
    if (window == nullptr || GetForegroundWindow() != window || !IsWindowVisible(window) || IsIconic(window)) {
        return false;
    }
    DWORD owner = GetWindowThreadProcessId(window, nullptr);
    return owner != 0 && (thread_id == 0 || owner == thread_id);
}

bool capture_thread_should_stop(MouseCapture& capture) {
    if (capture.generation.load() != capture.start_generation) return true;
    // A timeout of 0 only polls the event. Anything but WAIT_TIMEOUT counts as a stop, so a failed
    // wait ends the capture too.
    return WaitForSingleObject(capture.stop_event, 0) != WAIT_TIMEOUT;
}

void close_if_open(HANDLE& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

// Returns the thread block to its idle state, but refuses while the thread still runs, because the
// thread goes on using the events and the block. In that case nothing is closed and a later call
// can try again.
bool reset_capture_thread(MouseCapture& capture) {
    if (capture.thread != nullptr && WaitForSingleObject(capture.thread, 0) != WAIT_OBJECT_0) return false;
    close_if_open(capture.thread);
    close_if_open(capture.stop_event);
    close_if_open(capture.ready_event);
    capture.thread_window = nullptr;
    capture.cursor_hidden.store(0);
    return true;
}

// Hides the cursor until the display count is -2 or lower; false if stopped or if 64
// calls were not enough.
bool hide_cursor(MouseCapture& capture, int& hide_count) {
    for (int call = 0; call < kMaxHideCalls; ++call) {
        if (capture_thread_should_stop(capture)) return false;
        // Counted before the call and also when hiding fails in the end, so that capture_thread
        // can undo exactly as many calls as were made.
        ++hide_count;
        // ShowCursor returns the new display count, and the cursor shows from 0 upwards. Starting
        // at 0, two calls give -1 and then -2; the extra step keeps the cursor hidden if something
        // else raises the count by one.
        if (ShowCursor(FALSE) <= -2) return true;
    }
    return false;
}

// Pumps messages and waits; returns when the capture is to end.
void hold_cursor(MouseCapture& capture, HWND window, DWORD window_thread) {
    MSG message;
    for (;;) {
        if (capture_thread_should_stop(capture) || !window_usable(window, window_thread)) return;
        // The queue is emptied before waiting, since the wait below wakes for newly arrived input
        // and not for messages already looked at and left there.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (capture_thread_should_stop(capture)) return;
        }
        // WAIT_OBJECT_0 is the stop event. Waiting messages give WAIT_OBJECT_0 + 1 and a quiet 8
        // ms gives a timeout; both go round the loop to check again.
        DWORD woke = MsgWaitForMultipleObjects(1, &capture.stop_event, FALSE, kHoldWaitMs, kHoldWakeMask);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;
    }
}

DWORD WINAPI capture_thread(LPVOID argument) {
    MouseCapture& capture = *static_cast<MouseCapture*>(argument);
    DWORD own_thread = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    int hide_count = 0;
    bool attached = false;
    HWND window = capture.thread_window;
    DWORD window_thread = 0;
    // A loop that runs once: each break leads to the same clean-up below, which undoes only what
    // was done so far, going by hide_count and attached.
    do {
        if (capture_thread_should_stop(capture) || !window_usable(window, 0)) break;
        window_thread = GetWindowThreadProcessId(window, nullptr);
        if (window_thread == 0 || window_thread == own_thread || capture_thread_should_stop(capture)) break;
        // The cursor's display count belongs to the input state of a thread. Attaching shares that
        // state with the window's thread, so the ShowCursor calls made here act on the cursor over
        // that window.
        if (!AttachThreadInput(own_thread, window_thread, TRUE)) break;
        attached = true;
        if (!window_usable(window, window_thread)) break;
        if (!hide_cursor(capture, hide_count)) break;
        if (capture_thread_should_stop(capture) || !window_usable(window, window_thread)) break;
        // Set before the event, because start_capture_thread reads it as soon as ready_event wakes
        // it.
        capture.cursor_hidden.store(1);
        SetEvent(capture.ready_event);
        hold_cursor(capture, window, window_thread);
    } while (false);
    capture.cursor_hidden.store(0);
    // The count has to be restored while still attached; after detaching, ShowCursor would change
    // this thread's own count and not the shared one.
    for (int i = 0; i < hide_count; ++i) ShowCursor(TRUE);
    if (attached) AttachThreadInput(own_thread, window_thread, FALSE);
    // Signalled on failure as well, so that start_capture_thread does not sit out its full wait;
    // it tells the two cases apart by cursor_hidden.
    SetEvent(capture.ready_event);
    return 0;
}

// With capture_lock held. Undoes the capture and stops its thread; also when nothing is
// engaged, when only the generation changes.
void release_capture_locked() {
    MouseCapture& capture = mouse_capture;
    if (capture.engaged == 1) {
        capture.engaged = 0;
        ClipCursor(&capture.saved_clip);
        // The old cursor position is put back only while the window is still in front and unmoved.
        // After a switch to another window the cursor is left where the user has it.
        if (capture_rect_still_valid(capture.window, capture.clip)) {
            SetCursorPos(capture.saved_cursor_pos.x, capture.saved_cursor_pos.y);
        }
        capture.window = nullptr;
    }
    int32_t idle = 0;
    bool took_busy = capture.busy.compare_exchange_strong(idle, 1);
    capture.generation.fetch_add(1);
    if (!took_busy) return;  // the start in progress sees the new generation and stops its thread
    if (capture.stop_event != nullptr) SetEvent(capture.stop_event);
    if (capture.thread != nullptr) WaitForSingleObject(capture.thread, kThreadEndWaitMs);
    // If the thread outlived the wait, this leaves its handles open, and engage_hidden_cursor
    // refuses new starts until the thread has ended.
    reset_capture_thread(capture);
    capture.busy.store(0);
}

// The last part of engaging: the thread that hides the cursor. True if it holds it.
bool start_capture_thread(MouseCapture& capture, uint32_t generation) {
    capture.thread_window = capture.window;
    // Both events are manual-reset: the thread polls the stop event in several places, and one
    // poll must not use up the signal.
    capture.stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    capture.ready_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (capture.stop_event == nullptr || capture.ready_event == nullptr) return false;
    capture.thread = CreateThread(nullptr, 0, capture_thread, &capture, 0, nullptr);
    if (capture.thread == nullptr) return false;
    if (WaitForSingleObject(capture.ready_event, kCaptureReadyWaitMs) != WAIT_OBJECT_0) return false;
    // The ready event alone proves nothing, since it is also set on failure. The generation shows
    // whether a release came in during the start.
    return capture.cursor_hidden.load() == 1 && capture.generation.load() == generation &&
           window_usable(capture.window, 0);
}

// Called with busy held at 1, and gives it back at the end. It copes with a start that failed at
// any point, so the events and the thread may each be null.
void abandon_capture_thread(MouseCapture& capture) {
    capture.generation.fetch_add(1);
    if (capture.stop_event != nullptr) SetEvent(capture.stop_event);
    if (capture.thread != nullptr) WaitForSingleObject(capture.thread, kThreadEndWaitMs);
    reset_capture_thread(capture);
    capture.busy.store(0);
}

// Engaging once the clip is set: the cursor centred, the window still in front, then the
// thread that hides the cursor. False means the caller releases.
bool engage_hidden_cursor(MouseCapture& capture) {
    if (!capture_rect_still_valid(capture.window, capture.clip)) return false;
    if (!SetCursorPos(capture.centre_x, capture.centre_y)) return false;
    if (GetForegroundWindow() != capture.window) return false;
    // Read before busy is taken, so that a release from here on makes the numbers differ and the
    // new thread stops.
    uint32_t generation = capture.generation.load();
    int32_t idle = 0;
    if (!capture.busy.compare_exchange_strong(idle, 1)) return false;
    // An earlier capture thread is still running. It is told to stop once more, and this attempt
    // fails rather than reuse the block under it.
    if (!reset_capture_thread(capture)) {
        capture.generation.fetch_add(1);
        if (capture.stop_event != nullptr) SetEvent(capture.stop_event);
        capture.busy.store(0);
        return false;
    }
    // Written only after the reset has shown that no thread is using the block, and before
    // CreateThread, so the new thread reads it without a race.
    capture.start_generation = generation;
    if (!window_usable(capture.window, 0)) {
        capture.busy.store(0);
        return false;
    }
    if (start_capture_thread(capture, generation)) {
        capture.busy.store(0);
        return true;
    }
    abandon_capture_thread(capture);
    return false;
}

// Nothing is changed until all checks have passed, including that the cursor is already inside the
// client area. From ClipCursor onwards, a failure goes through release_capture_locked, which puts
// the old clip back.
bool engage_capture(WindowHandle target) {
    MouseCapture& capture = mouse_capture;
    HWND window = static_cast<HWND>(target);
    if (capture.engaged == 1) return false;
    RECT client;
    POINT cursor;
    if (!client_rect_on_screen(window, &client) || !GetCursorPos(&cursor) || !point_inside(client, cursor)) {
        return false;
    }
    RECT current_clip;
    if (!GetClipCursor(&current_clip) || !capture_rect_still_valid(window, client)) return false;
    capture.saved_cursor_pos = cursor;
    capture.saved_clip = current_clip;
    capture.window = window;
    capture.clip = client;
    // Half the width is added to the left edge: from 100 to 901 the width is 801, half is 400, and
    // the centre is 500.
    capture.centre_x = client.left + (client.right - client.left) / 2;
    capture.centre_y = client.top + (client.bottom - client.top) / 2;
    if (!ClipCursor(&capture.clip)) {
        capture.window = nullptr;
        return false;
    }
    capture.engaged = 1;
    if (engage_hidden_cursor(capture)) return true;
    release_capture_locked();
    return false;
}

// Hands back the cursor position read before recentring, which is what track_capture measures
// from. Any failed check means the capture is over and the caller releases it.
bool capture_still_holds(MouseCapture& capture, POINT* cursor) {
    if (capture.cursor_hidden.load() != 1) return false;
    RECT client;
    if (!client_rect_on_screen(capture.window, &client) || !rects_equal(client, capture.clip)) return false;
    if (!GetCursorPos(cursor) || !point_inside(capture.clip, *cursor)) return false;
    if (cursor->x != capture.centre_x || cursor->y != capture.centre_y) {
        if (!capture_rect_still_valid(capture.window, capture.clip)) return false;
        if (!SetCursorPos(capture.centre_x, capture.centre_y)) return false;
    }
    return GetForegroundWindow() == capture.window;
}

// The movement is the distance from the centre, to which the cursor has just been returned. With
// the centre at 500, 400 and the cursor found at 512, 395, dx is 12 and dy is -5. Both stay 0 when
// false is returned.
bool track_capture(int32_t* dx, int32_t* dy) {
    *dx = 0;
    *dy = 0;
    MouseCapture& capture = mouse_capture;
    if (quit_requested.load() != 0) {
        release_capture_locked();
        return false;
    }
    if (capture.engaged == 0) return false;
    POINT cursor;
    if (!capture_still_holds(capture, &cursor)) {
        release_capture_locked();
        return false;
    }
    *dx = cursor.x - capture.centre_x;
    *dy = cursor.y - capture.centre_y;
    return true;
}

WindowHandle captured_window() { return mouse_capture.engaged == 1 ? mouse_capture.window : nullptr; }

constexpr InputSystem kWindowsInput = {
    .count_input_records = count_records,
    .read_input_records = read_records,
    .foreground_window = foreground_window,
    .find_game_window = find_game_window,
    .key_down = async_key_down,
    .engage_capture = engage_capture,
    .release_capture = release_capture_locked,
    .track_capture = track_capture,
    .captured_window = captured_window,
};

}  // namespace

bool window_class_is(HWND window, const char* name) {
    constexpr int kWindowClassCapacity = 64;  // longer than every class name compared with
    wchar_t class_name[kWindowClassCapacity];
    int length = GetClassNameW(window, class_name, kWindowClassCapacity);
    if (length <= 0) return false;
    int i = 0;
    for (; i < length && name[i] != 0; ++i) {
        if (static_cast<unsigned>(class_name[i]) != static_cast<unsigned char>(name[i])) return false;
    }
    // Both strings must end together, so a mere prefix does not match: "ConsoleWindow" against the
    // class "ConsoleWindowClass" stops at i = 13 with a length of 18.
    return i == length && name[i] == 0;
}

const InputSystem& system_input() { return kWindowsInput; }

void start_input_reports() {}
void stop_input_reports() {}

void start_click_hook() {
    ClickHookThread& hook = click_hook_thread_state;
    // Cleared before the thread exists, since the thread reads it before installing the hook and
    // would otherwise end at once after an earlier stop.
    click_words.click_hook_stop.store(0);
    hook.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hook.ready == nullptr) return;
    hook.thread = CreateThread(nullptr, 0, click_hook_thread, nullptr, 0, &hook.thread_id);
    if (hook.thread == nullptr) return;
    WaitForSingleObject(hook.ready, kHookReadyWaitMs);
}

void stop_click_hook() {
    ClickHookThread& hook = click_hook_thread_state;
    // The target goes first: with none set, the hook lets new presses through while the thread is
    // still shutting down.
    click_words.click_hook_target.exchange(nullptr);
    click_words.click_hook_stop.store(1);
    if (hook.thread == nullptr) {
        close_if_open(hook.ready);
        return;
    }
    // GetMessageW blocks without messages, so the stop word alone would not be noticed; WM_QUIT
    // wakes it. The word covers a thread that has not installed its hook yet.
    PostThreadMessageW(hook.thread_id, WM_QUIT, 0, 0);
    if (WaitForSingleObject(hook.thread, kThreadEndWaitMs) != WAIT_OBJECT_0) return;  // left running, never killed
    close_if_open(hook.thread);
    close_if_open(hook.ready);
}
