// The console of the game in a Linux terminal. Standard input and output must be
// terminals. Raw input keeps signal keys as found (Ctrl+C stays a control event, like
// processed input on Windows); the alternate screen stands in for both the escape-
// sequence screen and the game's own screen buffer of legacy mode, which draws with
// 16-colour SGR codes. Ctrl+C, SIGTERM and SIGHUP end the game through the normal exit
// path; fatal signals and Ctrl+Z give the terminal back first (async-signal-safe).
// The wrapping mode found at start is asked of the terminal (a mode report request,
// answered by xterm and most others); without an answer it counts as on, as terminals
// start. Limits: the cursor cannot be asked for, so it is taken to be visible at start.
// Threads started later must block the handled signals so that the handlers run on the
// main thread (hold_control_signals around their start). Frames may be written by a
// thread of their own: a handler that gives the terminal back first waits until the
// frame being written is out, so that no sequence is cut, and closes a synchronized
// frame, so that the terminal is never left holding its output back.
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <ctime>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/cell_frame.h"
#include "console/legacy_sgr.h"
#include "core/quit.h"
#include "platform/posix/write_fully.h"
#include "platform/platform.h"
#include "platform/posix/input_posix.h"
#include "platform/posix/terminal_kind.h"
#include "platform/posix/terminal_output.h"
#include "platform/terminal_reply.h"

namespace {

// The terminal as found and what the game changed. Process lifetime; written by the
// main thread, read by the signal handlers (hence the sig_atomic_t flags).
struct TerminalState {
    int argument_count;
    char** arguments;
    termios saved_termios;
    termios game_termios;
    volatile sig_atomic_t termios_changed;  // raw mode is on
    volatile sig_atomic_t screen_active;    // the alternate screen was entered
    volatile sig_atomic_t cursor_hidden;
    volatile sig_atomic_t wrap_at_start;  // automatic wrapping was on when the game started
    volatile sig_atomic_t synchronized_output;  // the terminal can hold a frame back (mode 2026)
    bool drawn_for_tmux;  // frames are shaped for a tmux pane
    std::atomic<uint32_t> redraw_requested;
};
TerminalState terminal;

// The legacy frame being written: its cells, then their text. Process lifetime, main
// thread only.
LegacyCells legacy_frame_cells;
LegacySgrFrameText legacy_frame_text;

constexpr int kInputFd = 0;
constexpr int kOutputFd = 1;
constexpr int kErrorFd = 2;
constexpr char kEnterOwnScreen[] = "\x1b[?1049h\x1b[?7l\x1b[2J";
constexpr char kEndSynchronizedFrame[] = "\x1b[?2026l";
constexpr char kLeaveWrapOn[] = "\x1b[0m\x1b[?7h\x1b[?1049l";
constexpr char kLeaveWrapOff[] = "\x1b[0m\x1b[?7l\x1b[?1049l";
// The mode report requests for wrapping and synchronized output, then the device
// attributes that every terminal answers, so that their answer marks the end of the replies.
constexpr char kModeQueries[] = "\x1b[?7$p\x1b[?2026$p\x1b[c";
constexpr int kQueryTimeoutMilliseconds = 500;
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// Writes everything unless a call fails or writes nothing; async-signal-safe.
bool write_fd(int fd, const uint8_t* bytes, uint32_t count) { return write_fully(fd, bytes, count); }

template <size_t N>
bool write_sequence(const char (&sequence)[N]) {
    return write_fd(kOutputFd, reinterpret_cast<const uint8_t*>(sequence), N - 1);
}

// Resets the colours, sets wrapping as found and leaves the alternate screen; a frame
// cut short by a failed write is closed first. Async-signal-safe.
bool leave_screen() {
    if (terminal.synchronized_output) write_sequence(kEndSynchronizedFrame);
    return terminal.wrap_at_start ? write_sequence(kLeaveWrapOn) : write_sequence(kLeaveWrapOff);
}

// Gives the terminal back from inside a signal handler: only write and tcsetattr.
void restore_terminal_from_signal() {
    hold_output_from_signal();
    stop_input_reports_from_signal();
    if (terminal.screen_active) leave_screen();
    if (terminal.cursor_hidden) write_sequence(kShowCursor);
    if (terminal.termios_changed) tcsetattr(kInputFd, TCSAFLUSH, &terminal.saved_termios);
}

// Takes the game's terminal set-up again after a stop; async-signal-safe.
void resume_terminal_from_signal() {
    if (terminal.termios_changed) tcsetattr(kInputFd, TCSANOW, &terminal.game_termios);
    if (terminal.screen_active) write_sequence(kEnterOwnScreen);
    if (terminal.cursor_hidden) write_sequence(kHideCursor);
    resume_input_reports_from_signal();
    terminal.redraw_requested.store(1);
    release_output_from_signal();
}

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int blocked : kControlSignals) sigaddset(&action.sa_mask, blocked);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// A fatal signal (or an ending one before the game handles it): restore, then die of
// the same signal with its default action once the handler returns.
void on_fatal_signal(int signal_number) {
    int saved_errno = errno;
    restore_terminal_from_signal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    errno = saved_errno;
}

void on_quit_signal(int) {
    quit_requested.exchange(1);
}

// Ctrl+Z: give the terminal back, stop, and take it over again when continued.
void on_stop_signal(int) {
    int saved_errno = errno;
    restore_terminal_from_signal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
    raise(SIGTSTP);
    // Execution continues here after SIGCONT.
    set_handler(SIGTSTP, on_stop_signal);
    resume_terminal_from_signal();
    errno = saved_errno;
}

void install_restoring_handlers() {
    for (int signal_number : kFatalSignals) set_handler(signal_number, on_fatal_signal);
    set_handler(SIGINT, on_fatal_signal);
    set_handler(SIGTERM, on_fatal_signal);
    set_handler(SIGHUP, on_fatal_signal);
    set_handler(SIGTSTP, on_stop_signal);
}

// Raw input as cfmakeraw makes it, except that signal keys keep their setting.
termios raw_termios(const termios& found) {
    termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

int milliseconds_until(int64_t deadline) {
    int64_t left = (deadline - read_counter()) * 1000 / counter_frequency();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Asks the terminal (already in raw mode) whether it wraps and whether it can hold a
// frame back; keys typed meanwhile are read along and dropped, as the start-up discards
// early input anyway. Without answers it wraps, as terminals start, and is not held.
TerminalReplies query_terminal_modes() {
    TerminalReplies unanswered = {false, TerminalMode::unknown, false};
    if (!write_sequence(kModeQueries)) return unanswered;
    uint8_t replies[256];
    uint32_t length = 0;
    int64_t deadline = read_counter() + counter_frequency() * kQueryTimeoutMilliseconds / 1000;
    while (length < sizeof(replies)) {
        pollfd input = {kInputFd, POLLIN, 0};
        int wait = milliseconds_until(deadline);
        if (wait == 0 || poll(&input, 1, wait) <= 0) break;
        ssize_t count = read(kInputFd, replies + length, sizeof(replies) - length);
        if (count <= 0) break;
        length += static_cast<uint32_t>(count);
        if (scan_terminal_replies(replies, length).device_attributes_seen) break;
    }
    return scan_terminal_replies(replies, length);
}

void set_control_signals_blocked(bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kControlSignals) sigaddset(&set, signal_number);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void remember_command_line(int argument_count, char** arguments) {
    terminal.argument_count = argument_count;
    terminal.arguments = arguments;
}

// Each argument is one word, the program's path included: it counts only when it is
// the option exactly, as a whole space-separated word of the Windows command line does.
bool has_option(const char* name) {
    for (int i = 0; i < terminal.argument_count; ++i) {
        if (terminal.arguments[i] != nullptr && std::strcmp(terminal.arguments[i], name) == 0) return true;
    }
    return false;
}

bool option_value(const char* name, char* value, uint32_t capacity) {
    for (int i = 0; i + 1 < terminal.argument_count; ++i) {
        if (terminal.arguments[i] == nullptr || std::strcmp(terminal.arguments[i], name) != 0) continue;
        const char* word = terminal.arguments[i + 1];
        if (word == nullptr || std::strlen(word) >= capacity) return false;
        std::memcpy(value, word, std::strlen(word) + 1);
        return true;
    }
    return false;
}

void end_process(int exit_code) {
    std::exit(exit_code);
}

void write_standard_output(const uint8_t* bytes, uint32_t count) {
    write_fd(kOutputFd, bytes, count);
}

void write_standard_error_line(const uint8_t* bytes, uint32_t count) {
    if (write_fd(kErrorFd, bytes, count)) write_fd(kErrorFd, reinterpret_cast<const uint8_t*>("\n"), 1);
}

void request_dpi_awareness() {}

bool read_console_state() {
    if (!isatty(kInputFd) || !isatty(kOutputFd)) return false;
    return tcgetattr(kInputFd, &terminal.saved_termios) == 0;
}

bool set_game_input_mode() {
    install_restoring_handlers();
    terminal.game_termios = raw_termios(terminal.saved_termios);
    terminal.wrap_at_start = 1;
    if (tcsetattr(kInputFd, TCSANOW, &terminal.game_termios) != 0) return false;
    terminal.termios_changed = 1;
    TerminalReplies replies = query_terminal_modes();
    terminal.wrap_at_start = replies.wrap != TerminalMode::reset;
    terminal.synchronized_output = replies.synchronized_output;
    terminal.drawn_for_tmux = terminal_is_tmux(std::getenv("TMUX"), std::getenv("TERM"));
    return true;
}

bool enable_escape_output() {
    // The start-up enters the alternate screen right after this with its own write; a
    // restore from a signal handler must leave it from here on.
    terminal.screen_active = 1;
    return true;
}

bool output_wrapped_at_start() {
    return terminal.wrap_at_start != 0;
}

bool activate_own_screen_buffer() {
    terminal.screen_active = 1;
    return write_sequence(kEnterOwnScreen);
}

void hide_console_cursor() {
    terminal.cursor_hidden = 1;
    write_sequence(kHideCursor);
}

void discard_console_input() {
    tcflush(kInputFd, TCIFLUSH);
}

void install_control_handler() {
    set_handler(SIGINT, on_quit_signal);
    set_handler(SIGTERM, on_quit_signal);
    set_handler(SIGHUP, on_quit_signal);
}

void release_own_screen_buffer() {
    if (!terminal.screen_active) return;
    leave_screen();
    terminal.screen_active = 0;
}

void restore_console_modes() {
    terminal.screen_active = 0;  // left by now in either mode
    write_sequence(kShowCursor);
    terminal.cursor_hidden = 0;
    if (terminal.termios_changed) tcsetattr(kInputFd, TCSAFLUSH, &terminal.saved_termios);
    terminal.termios_changed = 0;
}

bool read_console_window(ConsoleWindow* window) {
    winsize size {};
    if (ioctl(kOutputFd, TIOCGWINSZ, &size) != 0) return false;
    *window = {0, 0, size.ws_col, size.ws_row};
    return true;
}


bool synchronized_output_supported() {
    return terminal.synchronized_output != 0;
}

bool frames_drawn_for_tmux() {
    return terminal.drawn_for_tmux;
}

void hold_control_signals(bool held) {
    set_control_signals_blocked(held);
}

bool take_redraw_request() {
    return terminal.redraw_requested.exchange(0) != 0;
}

bool present_legacy(const CellGrid& grid, int32_t left, int32_t top, int32_t width, int32_t height) {
    fill_legacy_cells(legacy_frame_cells, grid, width, height);
    keep_crosshair_apart(legacy_frame_cells, width, height);
    encode_legacy_sgr_frame(legacy_frame_text, legacy_frame_cells, left, top, width, height);
    return write_all(legacy_frame_text.bytes, legacy_frame_text.length);
}
