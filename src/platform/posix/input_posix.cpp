// Input in a Linux terminal: the terminal stands for the game's window, its reports for
// the console's input records, a key-state table for the key poll.
// - Keys: the kitty keyboard protocol where the terminal speaks it (releases reported,
//   Shift a key of its own, Ctrl+C a key that ends the game); plain characters elsewhere,
//   where a lone key byte is a short tap, a key counts as held while its auto-repeat keeps
//   arriving, and Shift shows only as an upper-case letter. There every key byte is also a
//   press for the menus and the shop, as every key-down record is on Windows. On an X11
//   desktop whose terminal names its window (WINDOWID), the X server's key map answers the
//   key poll exactly while that window has the focus (x11_key_poll.h).
// - Focus: focus reports (mode 1004); a terminal that never reports focus counts as
//   focused.
// - Mouse: SGR reports (1006, pixel coordinates with 1016 where known), read by the rules
//   of terminal_mouse.h. The primary button reads down in the key poll from its press
//   report to its release report, as GetAsyncKeyState reports a held button. The
//   "capture" turns on motion reports (1003) and reads pointer movement from them.
// - Captured pointer: where the X11 connection of the key poll is open, the capture grabs
//   the pointer to the terminal's window (x11_pointer_capture.h) and reads its movement
//   and buttons from the X server; the grab's button events become mouse records.
// Limits: without X11 a terminal cannot hold, hide or recentre the pointer, so the look
// stops where the pointer leaves the window; the arrow keys turn and tilt the view there
// (and everywhere). There is no low-level click hook: clicks always come as mouse records.
#include <atomic>
#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/quit.h"
#include "platform/posix/write_fully.h"
#include "platform/input_focus.h"
#include "platform/platform.h"
#include "platform/posix/input_posix.h"
#include "platform/posix/key_state_table.h"
#include "platform/posix/record_queue.h"
#include "platform/posix/terminal_input.h"
#include "platform/posix/terminal_mouse.h"
#include "platform/posix/x11_key_poll.h"
#include "platform/posix/x11_pointer_capture.h"

namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 1;
constexpr uint32_t kReadChunk = 4096;

// Focus, SGR mouse with drags and pixel coordinates, kitty keys (disambiguate, event
// types, alternate keys, every key as an escape code); then the queries: kitty flags,
// pixel mode support, the text area in pixels (for the cell size where the tty does not
// give it), and the primary device attributes that close the answers.
constexpr char kReportsOn[] = "\x1b[>15u\x1b[?1004h\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?1016h";
constexpr char kQueries[] = "\x1b[?u\x1b[?1016$p\x1b[14t\x1b[c";
constexpr char kReportsOff[] = "\x1b[<u\x1b[?1016l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[?1004l";
// Text area, whole window and screen in pixels, then the device attributes that close
// the answers.
constexpr char kSizeQueries[] = "\x1b[14t\x1b[14;2t\x1b[15t\x1b[c";
constexpr char kMotionOn[] = "\x1b[?1003h";
constexpr char kMotionOff[] = "\x1b[?1003l";

int terminal_window_token;
WindowHandle terminal_window() { return &terminal_window_token; }

// The terminal's input as the game sees it. Process lifetime; main thread only, except
// reports_on, which the signal handlers read.
struct TerminalInput {
    TerminalInputParser parser;
    KeyStateTable keys;
    RecordQueue queue;
    bool focus_lost;     // a focus-out report came and no focus-in since
    bool kitty;          // the terminal answered the kitty flags query
    bool x11_keys;       // the X server's key map can be asked
    bool x11_exact;      // the latest ask succeeded: the terminal's window has the X focus
    // 1 = a byte of this key arrived since the X key map last had it up. A key the X
    // server reports down counts only then: typed into another tmux window or pane of the
    // same terminal, it sends the game nothing.
    uint8_t x11_typed[256];
    bool pixel_mouse;    // mouse reports are in pixels
    bool captured;       // the capture is engaged: the X11 pointer's or the motion reports'
    X11Capture pointer;  // the X11 pointer capture; pointer.engaged while it holds
    const X11PointerCalls* pointer_calls;  // the X server's pointer calls, null without them
    TerminalMouse mouse;
    CellPixels answered_cell;  // from the text area answer; 0 x 0 until one came
    ArrowTurn arrows;
    int64_t now_ms;
    volatile int reports_on;
    uint32_t attributes_pending;  // device attributes requests not yet answered
    uint32_t size_reports;        // window size reports since the last size query
    TerminalPixelSizes sizes;
    bool screen_reported;
};
TerminalInput input;

uint8_t read_buffer[kReadChunk];

// From a signal handler: a plain write (the handler first waits for a frame being written).
template <size_t N>
void write_sequence_from_signal(const char (&sequence)[N]) {
    write_fully(kOutputFd, sequence, N - 1);
}

// From the game's threads: through write_all, which keeps it out of a frame being written.
template <size_t N>
void write_sequence(const char (&sequence)[N]) {
    write_all(reinterpret_cast<const uint8_t*>(sequence), N - 1);
}

int64_t milliseconds_now() { return read_counter() * 1000 / counter_frequency(); }

void push_record(const InputRecord& record) { queue_record(input.queue, record); }

void push_key(uint8_t key, bool down, bool counts_as_press) {
    InputRecord record{};
    record.kind = kInputKey;
    record.key_code = key;
    record.key_down = down ? 1 : 0;
    record.counts_as_press = counts_as_press ? 1 : 0;
    push_record(record);
}

void handle_key_event(const TerminalEvent& event) {
    if (event.key == 'C' && (event.modifiers & kModCtrl) && event.action != KeyAction::kRelease) {
        quit_requested.exchange(1);  // Ctrl+C as a key is the console's Ctrl+C
        return;
    }
    if (event.action == KeyAction::kRelease) {
        note_key_release(input.keys, event.key);
        push_key(event.key, false, false);
        return;
    }
    // Releases will be reported (kitty): the key table is exact. The X key map is exact
    // too, but the table never hears a release from it, so it keeps the byte rules.
    bool exact = input.kitty || event.kitty;
    // Without an exact key state a tapped key may still read held when it is tapped again:
    // the byte itself must count as the press.
    bool counts_as_press = !exact && !input.x11_exact;
    input.x11_typed[event.key] = 1;
    if (!exact && (event.modifiers & kModShift)) {
        note_key_press(input.keys, static_cast<uint8_t>(kVkShift), input.now_ms, false);
    }
    if (event.action == KeyAction::kRepeat) {
        note_key_repeat(input.keys, event.key, input.now_ms, exact);
    } else {
        note_key_press(input.keys, event.key, input.now_ms, exact);
    }
    push_key(event.key, true, counts_as_press);
}

TtySize read_tty_size() {
    winsize size{};
    if (ioctl(kOutputFd, TIOCGWINSZ, &size) != 0) return {};
    return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

CellPixels mouse_scale() {
    if (input.pixel_mouse) return {1, 1};
    return choose_cell_pixels(read_tty_size(), input.answered_cell);
}

void handle_mouse_event(const TerminalEvent& event) {
    // Under the X11 grab the movement is read from the server; reports still on their way
    // (the release of the click that engaged) keep the button right.
    // Every report tells where the pointer is, so a press at a new place moved it as far.
    bool track_motion = input.captured && !input.pointer.engaged;
    CellPixels scale = track_motion ? mouse_scale() : CellPixels{1, 1};
    InputRecord record;
    if (read_mouse_report(input.mouse, event, track_motion, scale, &record)) push_record(record);
}

void handle_focus_event(const TerminalEvent& event) {
    input.focus_lost = !event.focus_gained;
    if (input.focus_lost) {  // releases in other windows never arrive
        release_all_keys(input.keys);
        forget_mouse_button(input.mouse);
    }
    InputRecord record{};
    record.kind = kInputFocus;
    record.focus_gained = event.focus_gained ? 1 : 0;
    push_record(record);
}

// The first size report answers the text area query, the second the window query.
void note_size_report(const TerminalEvent& event) {
    if (input.size_reports == 0) {
        input.sizes.text_width = event.x;
        input.sizes.text_height = event.y;
        CellPixels cell = cell_pixels_from_text_area(read_tty_size(), event.x, event.y);
        if (cell.width > 0 && cell.height > 0) input.answered_cell = cell;
    }
    input.sizes.window_width = event.x;
    input.sizes.window_height = event.y;
    ++input.size_reports;
}

void handle_event(const TerminalEvent& event, void*) {
    switch (event.kind) {
        case TerminalEventKind::kKey: handle_key_event(event); break;
        case TerminalEventKind::kMouse: handle_mouse_event(event); break;
        case TerminalEventKind::kFocus: handle_focus_event(event); break;
        case TerminalEventKind::kKittyFlagsReply: input.kitty = true; break;
        case TerminalEventKind::kPixelMouseSupported: input.pixel_mouse = true; break;
        case TerminalEventKind::kDeviceAttributes:
            if (input.attributes_pending > 0) --input.attributes_pending;
            break;
        case TerminalEventKind::kWindowPixels: note_size_report(event); break;
        case TerminalEventKind::kScreenPixels:
            input.sizes.screen_width = event.x;
            input.sizes.screen_height = event.y;
            input.screen_reported = true;
            break;
    }
}

// Reads what the terminal sent since the last call; a quiet terminal completes a lone Esc.
// The grab's button events as the mouse records a terminal would have sent.
void read_pointer_buttons() {
    if (!input.pointer.engaged) return;
    for (uint32_t i = 0; i < kRecordQueueCapacity; ++i) {
        X11ButtonEvent event = next_x11_button_event(input.pointer, *input.pointer_calls);
        if (event == kX11NoButtonEvent) return;
        InputRecord record{};
        record.kind = kInputMouse;
        record.button_state = event == kX11ButtonPress ? kMouseLeftButton : 0;
        push_record(record);
    }
}

void pump_terminal() {
    input.now_ms = milliseconds_now();
    input.x11_exact = input.x11_keys && refresh_x11_keys();
    read_pointer_buttons();
    ssize_t count = read(kInputFd, read_buffer, sizeof read_buffer);
    if (count > 0) {
        feed_terminal_bytes(input.parser, read_buffer, static_cast<size_t>(count), handle_event, nullptr);
    } else {
        flush_terminal_input(input.parser, handle_event, nullptr);
    }
}

bool count_records(uint32_t* count) {
    pump_terminal();
    *count = records_for_this_drain(input.queue);
    return true;
}

bool read_records(InputRecord* records, uint32_t capacity, uint32_t* count) {
    *count = take_records(input.queue, records, capacity);
    return true;
}

WindowHandle foreground_window() { return input.focus_lost ? nullptr : terminal_window(); }

bool x11_answers(uint8_t key) { return input.x11_exact && x11_poll_knows_key(key); }

// Shift, Ctrl, Alt and the Windows keys send no bytes of their own.
bool is_modifier(uint8_t key) { return key == kVkShift || key == 17 || key == kVkMenu || key == kVkLWin || key == kVkRWin; }

bool x11_key_down(uint8_t key) {
    if (!x11_poll_key_down(key)) {
        input.x11_typed[key] = 0;
        return false;
    }
    return input.x11_typed[key] || is_modifier(key);
}

// The key poll of an update sub-step: a tap uses up one of its polls here.
bool key_down(uint32_t code) {
    if (code == kVkLButton) return input.pointer.engaged ? input.pointer.left_held : input.mouse.left_held;
    if (code >= 256) return false;
    uint8_t key = static_cast<uint8_t>(code);
    return x11_answers(key) ? x11_key_down(key) : poll_key(input.keys, key, milliseconds_now());
}

// The same answer without using up a tap's polls, for the arrows' turn.
bool key_down_now(uint32_t code) {
    uint8_t key = static_cast<uint8_t>(code);
    return x11_answers(key) ? x11_key_down(key) : key_held(input.keys, key, milliseconds_now());
}

bool engage_capture(WindowHandle window) {
    if (window == nullptr || window != foreground_window() || input.captured) return false;
    if (input.pointer_calls != nullptr) {
        // The pointer is the X server's now: the release of the click that engaged comes
        // from the grab, not from the terminal.
        if (!engage_x11_capture(input.pointer, *input.pointer_calls)) return false;
        forget_mouse_button(input.mouse);
        input.captured = true;
        return true;
    }
    input.captured = true;
    restart_mouse_motion(input.mouse);
    write_sequence(kMotionOn);
    return true;
}

void release_capture() {
    if (!input.captured) return;
    input.captured = false;
    if (input.pointer_calls != nullptr) {
        release_x11_capture(input.pointer, *input.pointer_calls);
    } else {
        write_sequence(kMotionOff);
    }
}

// The X11 capture's reading: released when the X focus went to another window (as the
// Windows capture ends with the foreground) or the grab no longer holds.
void track_pointer(int32_t* dx, int32_t* dy) {
    int32_t moved_x = 0;
    int32_t moved_y = 0;
    bool focus_elsewhere = input.x11_keys && !input.x11_exact;
    if (focus_elsewhere || !track_x11_capture(input.pointer, *input.pointer_calls, &moved_x, &moved_y)) {
        release_capture();
        return;
    }
    *dx += moved_x;
    *dy += moved_y;
}

int32_t arrow_axis(uint32_t positive, uint32_t negative) {
    return (key_down_now(positive) ? 1 : 0) - (key_down_now(negative) ? 1 : 0);
}

bool track_capture(int32_t* dx, int32_t* dy) {
    // Like every key, the arrows count only while the terminal has the focus.
    bool focused = !input.focus_lost;
    ArrowKeys held = {focused ? arrow_axis(kVkRight, kVkLeft) : 0, focused ? arrow_axis(kVkDown, kVkUp) : 0};
    ArrowPixels turn = arrow_turn_pixels(input.arrows, held, milliseconds_now());
    *dx = turn.dx;
    *dy = turn.dy;
    if (input.captured) {
        if (input.focus_lost) {
            release_capture();
        } else if (input.pointer_calls != nullptr) {
            track_pointer(dx, dy);
        } else {
            *dx += input.mouse.motion_dx;
            *dy += input.mouse.motion_dy;
        }
    }
    input.mouse.motion_dx = 0;
    input.mouse.motion_dy = 0;
    return *dx != 0 || *dy != 0;
}

WindowHandle captured_window() { return input.captured ? terminal_window() : nullptr; }

constexpr InputSystem kTerminalInput = {
    .count_input_records = count_records,
    .read_input_records = read_records,
    .foreground_window = foreground_window,
    .find_game_window = foreground_window,
    .key_down = key_down,
    .engage_capture = engage_capture,
    .release_capture = release_capture,
    .track_capture = track_capture,
    .captured_window = captured_window,
};

}  // namespace

const InputSystem& system_input() { return kTerminalInput; }

WindowHandle terminal_window_handle() { return terminal_window(); }

bool query_terminal_pixel_sizes(uint32_t timeout_milliseconds, TerminalPixelSizes* sizes) {
    input.size_reports = 0;
    input.screen_reported = false;
    input.sizes = {};
    ++input.attributes_pending;
    write_sequence(kSizeQueries);
    int64_t deadline = milliseconds_now() + timeout_milliseconds;
    while (input.attributes_pending > 0) {
        int64_t left = deadline - milliseconds_now();
        pollfd terminal = {kInputFd, POLLIN, 0};
        if (left <= 0 || poll(&terminal, 1, static_cast<int>(left)) <= 0) {
            input.attributes_pending = 0;  // answers that come later are read as ordinary input
            break;
        }
        pump_terminal();
    }
    *sizes = input.sizes;
    return input.size_reports > 0 && input.screen_reported;
}

bool queued_focus_lost() {
    pump_terminal();
    const RecordQueue& queue = input.queue;
    for (uint32_t i = queue.count; i > 0; --i) {
        const InputRecord& record = queue.records[(queue.head + i - 1) % kRecordQueueCapacity];
        if (record.kind == kInputFocus) return record.focus_gained == 0;
    }
    return false;
}

void discard_queued_input() {
    pump_terminal();
    input.queue = {};
}

void start_input_reports() {
    input.x11_keys = open_x11_key_poll();
    input.pointer_calls = input.x11_keys ? x11_pointer_calls() : nullptr;
    input.reports_on = 1;
    ++input.attributes_pending;
    write_sequence(kReportsOn);
    write_sequence(kQueries);
}

void stop_input_reports() {
    if (!input.reports_on) return;
    release_capture();
    input.pointer_calls = nullptr;
    write_sequence(kReportsOff);
    input.reports_on = 0;
    // The X connection stays open: the window is given back its display mode after this,
    // and the connection ends with the process.
    input.x11_keys = false;
    input.x11_exact = false;
}

void stop_input_reports_from_signal() {
    if (input.pointer_calls != nullptr) release_x11_capture_from_signal(input.pointer, *input.pointer_calls);
    if (input.reports_on) write_sequence_from_signal(kReportsOff);
}

void resume_input_reports_from_signal() {
    if (input.reports_on) write_sequence_from_signal(kReportsOn);
}

// No low-level hook exists in a terminal; click_hook_active stays 0.
void start_click_hook() {}
void stop_click_hook() {}
