#pragma once
// Exact keys on an X11 desktop. A terminal reports presses only, but when the game knows
// its terminal's X window (the WINDOWID that xterm, Konsole, kitty, alacritty, st and
// urxvt set) and libX11 can be loaded at run time, the X server tells which keys are down
// (XQueryKeymap), the way the Windows build polls GetAsyncKeyState. That answer counts
// only while the terminal's window, a window around it or a window inside it has the X
// input focus.
// Limits: no X display, no WINDOWID (GNOME Terminal, Wayland terminals, the Linux
// console), a session over SSH or a libX11 that would end the process when the display
// goes away: the caller falls back to the terminal's bytes. The same connection serves the
// captured pointer (x11_pointer_capture.h).
#include <csignal>
#include <cstdint>

#include "platform/posix/x11_pointer_capture.h"

// The virtual-key codes that the X key map can answer, each with up to two X key codes.
// Filled once at start-up; read by the main thread.
struct X11KeyCodes {
    uint8_t codes[256][2];  // 0 = no key code
};

struct X11KeySym {
    uint8_t key;     // virtual-key code
    uint32_t keysym;
};
// Which X key symbols stand for which virtual keys (letters, digits, Space, Esc, Tab,
// Enter, Backspace, Shift, Ctrl, Alt, the Windows keys and the arrows).
extern const X11KeySym kX11KeySyms[];
extern const uint32_t kX11KeySymCount;

// Adds a key code for the key (a second one fills the second slot; more are dropped).
void add_x11_key_code(X11KeyCodes& codes, uint8_t key, uint8_t key_code);
// Whether the key map (XQueryKeymap's 32 bytes, one bit per key code) has the key down.
// False for a key with no key code.
bool x11_key_in_map(const X11KeyCodes& codes, const uint8_t key_map[32], uint8_t key);
// True when the key has a key code, so that the key map answers for it.
bool x11_knows_key(const X11KeyCodes& codes, uint8_t key);
// Reads a window id as WINDOWID gives it (decimal, or 0x hexadecimal); false for anything
// that is not a whole number from 1 to 0xFFFFFFFF.
bool parse_window_id(const char* text, uint32_t* window);

// Asks for a window's parent; false when the window is gone (or the root, parent 0).
using X11ParentLookup = bool (*)(uint32_t window, uint32_t* parent, void* context);
// Whether window is the ancestor itself or lies inside it, following parents at most 16
// levels up. Some terminals (xfce4-terminal) give the X focus to a small child window of
// the window they name in WINDOWID.
bool window_within(uint32_t window, uint32_t ancestor, X11ParentLookup parent_of, void* context);

// Opens the display and learns the terminal's window; false (and nothing kept) when any
// of it is missing. Main thread, at start-up.
bool open_x11_key_poll();
void close_x11_key_poll();
// Asks the X server for the focus and, while the terminal's window has it, the key map.
// True when the key map was read and the keys below are exact.
bool refresh_x11_keys();
// The key as the latest refresh saw it; only meaningful after refresh_x11_keys gave true
// and for a key that x11_poll_knows_key.
bool x11_poll_key_down(uint8_t key);
bool x11_poll_knows_key(uint8_t key);

// The pointer calls of the same connection, for the captured pointer; null when the
// display is not open or its libX11 lacks them.
const X11PointerCalls* x11_pointer_calls();

// Marks the main thread inside calls on the connection for as long as it lives, so that
// a signal handler leaves the connection alone. Nests.
extern volatile sig_atomic_t x11_busy_depth;
struct X11BusyScope {
    X11BusyScope() { x11_busy_depth = x11_busy_depth + 1; }
    ~X11BusyScope() { x11_busy_depth = x11_busy_depth - 1; }
    X11BusyScope(const X11BusyScope&) = delete;
    X11BusyScope& operator=(const X11BusyScope&) = delete;
};

// --- the terminal's window for the display mode --------------------------------------

// Where the terminal's windows are, in root-window pixels: its top-level window (the one
// the window manager manages), the terminal's own window (WINDOWID) and the screen.
struct X11WindowPlaces {
    WindowRect top_level;
    WindowRect terminal;
    WindowRect screen;
};
bool read_x11_window_places(X11WindowPlaces* places);

// Asks the window manager to put the top-level window into fullscreen or out of it (the
// _NET_WM_STATE_FULLSCREEN client message); true when the request was sent.
bool request_x11_fullscreen(bool fullscreen);

// The top-level window as the display mode compares it with the screen: the screen itself
// when the window starts at the screen's corner and falls short of its far edges by less
// than a cell (a terminal keeps its size to whole cells), else the window as it is.
WindowRect x11_covering_rect(const WindowRect& top_level, const WindowRect& screen, int32_t cell_width,
                             int32_t cell_height);
