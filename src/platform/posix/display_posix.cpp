// The window calls of the display mode in a terminal, through window manipulation
// sequences: the terminal stands for a classic console host whose display mode is its
// fullscreen mode (CSI 10 ; 1 t on, CSI 10 ; 0 t off). Whether it covers the monitor is
// judged from its answers to the size queries in pixels (CSI 14 t text area, CSI 14 ; 2 t
// whole window, CSI 15 t screen); the window counts as the screen's size when it falls
// short by less than a cell plus a window manager's frame (terminal_window_rect): xterm
// under openbox answers CSI 10 ; 1 t by filling the screen inside the frame.
// A terminal that does not answer (xterm without allowWindowOps, VTE terminals, urxvt)
// is never asked again; where its X11 window is known (WINDOWID, x11_key_poll.h) the
// window manager is asked instead (the _NET_WM_STATE_FULLSCREEN client message on the
// top-level window), and covering is judged from the X11 geometry against the screen.
// Limits: a terminal has no placement, no styles and no synthesised keys; one that
// neither answers nor has a known X11 window (tmux without X, Wayland, SSH) is never
// switched, and the game shows it as windowed.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/write_fully.h"
#include "platform/platform.h"
#include "platform/posix/input_posix.h"
#include "platform/posix/x11_key_poll.h"
#include "platform/terminal_reply.h"

namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 1;
constexpr uint32_t kQueryTimeoutMs = 300;
constexpr char kFullscreenOn[] = "\x1b[10;1t";
constexpr char kFullscreenOff[] = "\x1b[10;0t";

// What the terminal answered. Process lifetime; main thread only.
struct TerminalDisplay {
    bool unsupported;  // a size query went unanswered: no more queries, no switching
    bool screen_known;
    WindowRect screen;
};
TerminalDisplay display;

bool write_bytes(const char* bytes, size_t count) { return write_fully(kOutputFd, bytes, count); }

// The queries need answers that are neither echoed nor held back for a whole line: after
// the console has been given back at exit the terminal is briefly made raw again.
bool query_sizes(TerminalPixelSizes* sizes) {
    termios current;
    bool made_raw = false;
    if (tcgetattr(kInputFd, &current) == 0 && (current.c_lflag & (ICANON | ECHO)) != 0) {
        termios raw = current;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        made_raw = tcsetattr(kInputFd, TCSANOW, &raw) == 0;
    }
    bool answered = query_terminal_pixel_sizes(kQueryTimeoutMs, sizes);
    if (made_raw) tcsetattr(kInputFd, TCSANOW, &current);
    return answered;
}

bool is_terminal(WindowHandle window) { return window != nullptr && window == terminal_window_handle(); }

int64_t now_milliseconds() { return read_counter() * 1000 / counter_frequency(); }
void sleep_for(uint32_t milliseconds) { sleep_milliseconds(milliseconds); }
void nothing() {}
WindowHandle console_window() { return terminal_window_handle(); }
WindowHandle root_owner(WindowHandle window) { return window; }
WindowHost host_of(WindowHandle window) { return is_terminal(window) ? kHostClassicConsole : kHostOther; }
bool is_visible(WindowHandle window) { return is_terminal(window); }
bool not_minimized(WindowHandle) { return false; }
uint32_t owner_thread(WindowHandle window) { return is_terminal(window) ? 1 : 0; }  // nothing takes a terminal over

bool read_styles(WindowHandle window, uint32_t* style, uint32_t* extended_style) {
    *style = 0;  // a terminal's decorations are the window manager's: no caption known
    *extended_style = 0;
    return is_terminal(window);
}
bool no_style(WindowHandle, uint32_t) { return false; }

// The top-level window from the X server, the cell size from the terminal's own window.
bool x11_window_rect(WindowRect* rect) {
    X11WindowPlaces places;
    if (!read_x11_window_places(&places)) return false;
    winsize cells{};
    ioctl(kOutputFd, TIOCGWINSZ, &cells);
    int32_t cell_width = cells.ws_col > 0 ? (places.terminal.right - places.terminal.left) / cells.ws_col : 0;
    int32_t cell_height = cells.ws_row > 0 ? (places.terminal.bottom - places.terminal.top) / cells.ws_row : 0;
    display.screen = places.screen;
    display.screen_known = true;
    *rect = x11_covering_rect(places.top_level, places.screen, cell_width, cell_height);
    return true;
}

bool window_rect(WindowHandle window, WindowRect* rect) {
    if (!is_terminal(window)) return false;
    if (display.unsupported) return x11_window_rect(rect);
    TerminalPixelSizes sizes;
    if (!query_sizes(&sizes)) {
        display.unsupported = true;
        return x11_window_rect(rect);
    }
    winsize cells{};
    ioctl(kOutputFd, TIOCGWINSZ, &cells);
    display.screen = {0, 0, sizes.screen_width, sizes.screen_height};
    display.screen_known = true;
    *rect = terminal_window_rect(sizes, cells.ws_col, cells.ws_row);
    return true;
}

// The screen from the latest answers (covers_monitor asks for the window first).
bool monitor_rect(WindowHandle window, WindowRect* rect) {
    WindowRect ignored;
    if (!display.screen_known && !window_rect(window, &ignored)) return false;
    *rect = display.screen;
    return is_terminal(window);
}

bool client_rect(WindowHandle window, WindowRect* rect) {
    winsize cells{};
    if (!is_terminal(window) || ioctl(kOutputFd, TIOCGWINSZ, &cells) != 0) return false;
    *rect = {0, 0, cells.ws_col, cells.ws_row};
    return true;
}

bool no_show(WindowHandle, ShowCommand) { return false; }
bool no_placement(WindowHandle, WindowPlacement*) { return false; }
bool no_placement_write(WindowHandle, const WindowPlacement&) { return false; }
bool no_move(WindowHandle, const WindowRect&) { return false; }
bool no_frame(WindowHandle) { return false; }

bool set_fullscreen(bool fullscreen) {
    if (display.unsupported) return request_x11_fullscreen(fullscreen);
    return fullscreen ? write_bytes(kFullscreenOn, sizeof(kFullscreenOn) - 1)
                      : write_bytes(kFullscreenOff, sizeof(kFullscreenOff) - 1);
}

bool in_front(WindowHandle window) { return is_terminal(window); }
uint32_t no_keys(const SyntheticKey*, uint32_t) { return 0; }

constexpr WindowSystem kTerminalWindows = {
    .now_milliseconds = now_milliseconds,
    .sleep_milliseconds = sleep_for,
    .request_dpi_awareness = nothing,
    .console_window = console_window,
    .root_owner = root_owner,
    .host_of = host_of,
    .is_visible = is_visible,
    .is_minimized = not_minimized,
    .owner_thread = owner_thread,
    .read_styles = read_styles,
    .write_style = no_style,
    .write_extended_style = no_style,
    .window_rect = window_rect,
    .monitor_rect = monitor_rect,
    .client_rect = client_rect,
    .show = no_show,
    .read_placement = no_placement,
    .write_placement = no_placement_write,
    .move_onto = no_move,
    .refresh_frame = no_frame,
    .set_host_display_mode = set_fullscreen,
    .bring_to_front = in_front,
    .send_keys = no_keys,
    .focus_lost_pending = queued_focus_lost,
    .discard_input = discard_queued_input,
};

}  // namespace

const WindowSystem& system_windows() { return kTerminalWindows; }
