/*
 * Reads the keyboard state and drives the pointer through libX11, loaded at run time, for a game
 * shown in a terminal window. open_x11_key_poll fills the one shared x11 state: library, display,
 * key codes and the chain of windows from WINDOWID upwards. refresh_x11_keys then copies the
 * server's key map when the focus is on the terminal, and x11_poll_key_down answers from that copy
 * without a request. The pointer functions are handed out as a table and share the same
 * connection. Once display_lost is set, the entry points that talk to the server give up until the
 * poll is closed and opened again.
 */
#include "platform/posix/x11_key_poll.h"

#include <cstdlib>

#include <dlfcn.h>

namespace {

// The few libX11 entry points used, declared here so that the build needs no X headers.
// Window ids and key symbols are unsigned long in Xlib's own declarations.
struct XDisplay;
struct XErrorEventData;
using XWindow = unsigned long;
using XKeySymbol = unsigned long;
using XErrorFn = int (*)(XDisplay*, XErrorEventData*);
using XIOErrorFn = int (*)(XDisplay*);
using XIOErrorExitFn = void (*)(XDisplay*, void*);

using XCursor = unsigned long;
using XPixmap = unsigned long;

// XColor, for the empty cursor.
struct XColorData {
    unsigned long pixel;
    unsigned short red;
    unsigned short green;
    unsigned short blue;
    char flags;
    char pad;
};

// XButtonEvent, as Xlib lays it out; XEvent is a union of 24 longs.
struct XButtonEventData {
    int type;
    unsigned long serial;
    int send_event;
    XDisplay* display;
    XWindow window;
    XWindow root;
    XWindow subwindow;
    unsigned long time;
    int x;
    int y;
    int x_root;
    int y_root;
    unsigned int state;
    unsigned int button;
    int same_screen;
};
// XClientMessageEvent with 32-bit data, as Xlib lays it out.
struct XClientMessageData {
    int type;
    unsigned long serial;
    int send_event;
    XDisplay* display;
    XWindow window;
    unsigned long message_type;
    int format;
    long data[5];
};
constexpr int kXClientMessage = 33;
// Bits 20 and 19 are SubstructureRedirect and SubstructureNotify, the mask with which a client's
// request to the window manager is sent to the root window.
constexpr long kXSubstructureRedirectAndNotify = (1L << 20) | (1L << 19);

union XEventData {
    int type;
    XButtonEventData button;
    XClientMessageData client;
    // Xlib writes a whole XEvent through the pointer given to XNextEvent; without this padding it
    // would write past the end of a smaller union.
    long pad[24];
};
static_assert(sizeof(XButtonEventData) <= sizeof(long) * 24);

constexpr int kXButtonPress = 4;
constexpr int kXButtonRelease = 5;
constexpr unsigned int kXButton1 = 1;
constexpr unsigned int kXButton1Mask = 1u << 8;
constexpr unsigned int kXButtonEventMask = (1u << 2) | (1u << 3);  // ButtonPress, ButtonRelease
constexpr int kXGrabModeAsync = 1;
constexpr int kXGrabSuccess = 0;

// The calls of the captured pointer; loaded apart, so that the key poll works without them.
struct X11PointerCallsRaw {
    int (*grab_pointer)(XDisplay*, XWindow, int, unsigned int, int, int, XWindow, XCursor, unsigned long);
    int (*ungrab_pointer)(XDisplay*, unsigned long);
    int (*warp_pointer)(XDisplay*, XWindow, XWindow, int, int, unsigned int, unsigned int, int, int);
    int (*query_pointer)(XDisplay*, XWindow, XWindow*, XWindow*, int*, int*, int*, int*, unsigned int*);
    int (*get_geometry)(XDisplay*, XWindow, XWindow*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                        unsigned int*);
    int (*translate_coordinates)(XDisplay*, XWindow, XWindow, int, int, int*, int*, XWindow*);
    XPixmap (*create_bitmap)(XDisplay*, XWindow, const char*, unsigned int, unsigned int);
    XCursor (*create_pixmap_cursor)(XDisplay*, XPixmap, XPixmap, XColorData*, XColorData*, unsigned int, unsigned int);
    int (*free_pixmap)(XDisplay*, XPixmap);
    int (*free_cursor)(XDisplay*, XCursor);
    int (*pending)(XDisplay*);
    int (*next_event)(XDisplay*, XEventData*);
    int (*flush)(XDisplay*);
    unsigned long (*intern_atom)(XDisplay*, const char*, int);
    int (*get_window_property)(XDisplay*, XWindow, unsigned long, long, long, int, unsigned long, unsigned long*, int*,
                               unsigned long*, unsigned long*, unsigned char**);
    int (*send_event)(XDisplay*, XWindow, int, long, XEventData*);
};



// Every one of these must load or the poll does not open. The pointer calls above are optional: if
// one is missing, pointer_loaded stays false and the keys still work.
struct X11Calls {
    XDisplay* (*open_display)(const char*);
    int (*close_display)(XDisplay*);
    int (*query_keymap)(XDisplay*, char*);
    int (*get_input_focus)(XDisplay*, XWindow*, int*);
    unsigned char (*keysym_to_keycode)(XDisplay*, XKeySymbol);
    int (*query_tree)(XDisplay*, XWindow, XWindow*, XWindow*, XWindow**, unsigned int*);
    int (*free_memory)(void*);
    XErrorFn (*set_error_handler)(XErrorFn);
    XIOErrorFn (*set_io_error_handler)(XIOErrorFn);
    void (*set_io_error_exit_handler)(XDisplay*, XIOErrorExitFn, void*);
};

// Bounds both the stored chain and the walk in window_within, so a very deep window tree costs a
// limited number of round trips.
constexpr uint32_t kMaxWindowChain = 16;

// The X connection of the key poll. Process lifetime; main thread only (the error
// handlers run inside its X calls).
struct X11KeyPoll {
    void* library;
    XDisplay* display;
    X11Calls calls;
    X11KeyCodes codes;
    // Index 0 is the window named by WINDOWID, and each later entry is the parent of the one
    // before it.
    XWindow windows[kMaxWindowChain];  // the terminal's window and the windows around it
    uint32_t window_count;
    XWindow judged_focus;  // the focus window last judged by its parents, and the verdict
    bool judged_inside;
    X11PointerCallsRaw pointer;
    bool pointer_loaded;
    XCursor empty_cursor;  // 0 until made
    XWindow root;
    XWindow top_level;  // the managed top-level window, 0 until found
    // Set from inside an Xlib call, so it has to be tested after a call as well as before. It
    // stays set until the whole state is cleared.
    bool display_lost;
    // One bit for each of 256 key codes, as the last successful refresh_x11_keys left them.
    uint8_t key_map[32];
};
X11KeyPoll x11;

// A bad window id or a request the server refuses must not end the game (Xlib's default
// handler exits); the query just gives nothing.
int ignore_x_error(XDisplay*, XErrorEventData*) { return 0; }
// Xlib's own handler would print over the game's frame.
int ignore_x_io_error(XDisplay*) { return 0; }
// The display went away: stop asking it and fall back to the terminal's bytes.
void note_display_lost(XDisplay*, void*) { x11.display_lost = true; }

// Function is deduced from the table member, so the cast gives the symbol exactly the type that
// member declares.
template <typename Function>
bool load_call(Function& call, const char* name) {
    void* symbol = dlsym(x11.library, name);
    call = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

// Stops at the first name that is not found and leaves the later pointers null, which is why a
// display is opened only after this returned true.
bool load_calls() {
    X11Calls& c = x11.calls;
    return load_call(c.open_display, "XOpenDisplay") && load_call(c.close_display, "XCloseDisplay") &&
           load_call(c.query_keymap, "XQueryKeymap") && load_call(c.get_input_focus, "XGetInputFocus") &&
           load_call(c.keysym_to_keycode, "XKeysymToKeycode") && load_call(c.query_tree, "XQueryTree") &&
           load_call(c.free_memory, "XFree") && load_call(c.set_error_handler, "XSetErrorHandler") &&
           load_call(c.set_io_error_handler, "XSetIOErrorHandler") &&
           load_call(c.set_io_error_exit_handler, "XSetIOErrorExitHandler");
}

// A partly filled table is kept out of use by pointer_loaded, which connection_usable tests.
bool load_pointer_calls() {
    X11PointerCallsRaw& c = x11.pointer;
    return load_call(c.grab_pointer, "XGrabPointer") && load_call(c.ungrab_pointer, "XUngrabPointer") &&
           load_call(c.warp_pointer, "XWarpPointer") && load_call(c.query_pointer, "XQueryPointer") &&
           load_call(c.get_geometry, "XGetGeometry") && load_call(c.translate_coordinates, "XTranslateCoordinates") &&
           load_call(c.create_bitmap, "XCreateBitmapFromData") &&
           load_call(c.create_pixmap_cursor, "XCreatePixmapCursor") && load_call(c.free_pixmap, "XFreePixmap") &&
           load_call(c.free_cursor, "XFreeCursor") && load_call(c.pending, "XPending") &&
           load_call(c.next_event, "XNextEvent") && load_call(c.flush, "XFlush") &&
           load_call(c.intern_atom, "XInternAtom") && load_call(c.get_window_property, "XGetWindowProperty") &&
           load_call(c.send_event, "XSendEvent");
}

// --- the captured pointer's calls on this connection -----------------------------------

bool connection_usable() { return x11.display != nullptr && !x11.display_lost && x11.pointer_loaded; }

XWindow terminal_xwindow() { return x11.windows[0]; }

// The window's rectangle in root coordinates.
bool window_place(XWindow window, WindowRect* place) {
    XWindow root = 0;
    XWindow child = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    // The position returned here is relative to the parent window, so it is overwritten below; the
    // size and the root are what this call is for. A lost connection may be noticed during the
    // call, hence the second test.
    if (!x11.pointer.get_geometry(x11.display, window, &root, &x, &y, &width, &height, &border, &depth) ||
        x11.display_lost) {
        return false;
    }
    // Translating the window's own origin gives its corner on the screen whatever frames lie
    // around it. An 800 x 600 window at (100, 50) becomes {100, 50, 900, 650}: right and bottom
    // lie one past the last pixel.
    if (!x11.pointer.translate_coordinates(x11.display, window, root, 0, 0, &x, &y, &child) || x11.display_lost) {
        return false;
    }
    *place = {x, y, x + static_cast<int32_t>(width), y + static_cast<int32_t>(height)};
    return true;
}

bool pointer_window_area(WindowRect* area) {
    X11BusyScope busy;
    return connection_usable() && window_place(terminal_xwindow(), area);
}

bool has_property(XWindow window, unsigned long property) {
    unsigned long type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long bytes_after = 0;
    unsigned char* value = nullptr;
    // Asks for zero units of any type, so no contents are fetched; the type comes back as 0 when
    // the window lacks the property.
    int status = x11.pointer.get_window_property(x11.display, window, property, 0, 0, 0, 0, &type, &format, &items,
                                                 &bytes_after, &value);
    // Xlib allocates a buffer even for an empty result, and the caller has to free it.
    if (value != nullptr) x11.calls.free_memory(value);
    return status == 0 && type != 0 && !x11.display_lost;
}

// The window the window manager manages: the first of the terminal's window and its
// ancestors that carries WM_STATE (the manager's frame around it does not), else the
// outermost below the root.
XWindow managed_window() {
    // Found once and kept, since the search costs a round trip for each window tried.
    if (x11.top_level != 0) return x11.top_level;
    // The last argument asks for an existing atom only. If no client has created WM_STATE the
    // result is 0, and the loop below is skipped.
    unsigned long wm_state = x11.pointer.intern_atom(x11.display, "WM_STATE", 1);
    // The fallback is the last window of the chain. The chain must not be empty here, which
    // open_x11_key_poll ensures by failing when learn_window_chain finds nothing.
    x11.top_level = x11.windows[x11.window_count - 1];
    for (uint32_t i = 0; wm_state != 0 && i < x11.window_count; ++i) {
        if (has_property(x11.windows[i], wm_state)) {
            x11.top_level = x11.windows[i];
            break;
        }
    }
    return x11.top_level;
}

// Gives root coordinates, the same ones pointer_warp takes. XQueryPointer also reports failure
// when the pointer is on another screen than the window; the results are written on success alone.
bool pointer_position(int32_t* x, int32_t* y, bool* left_down) {
    X11BusyScope busy;
    if (!connection_usable()) return false;
    XWindow root = 0;
    XWindow child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int mask = 0;
    if (!x11.pointer.query_pointer(x11.display, terminal_xwindow(), &root, &child, &root_x, &root_y, &window_x,
                                   &window_y, &mask) ||
        x11.display_lost) {
        return false;
    }
    *x = root_x;
    *y = root_y;
    *left_down = (mask & kXButton1Mask) != 0;
    return true;
}

// An empty 1 x 1 cursor: shown over the window while the grab lasts.
XCursor empty_cursor() {
    if (x11.empty_cursor != 0) return x11.empty_cursor;
    static const char kNoBits[1] = {0};
    XPixmap bitmap = x11.pointer.create_bitmap(x11.display, terminal_xwindow(), kNoBits, 1, 1);
    // With no cursor the grab still goes ahead and the usual pointer image stays visible.
    if (bitmap == 0) return 0;
    XColorData black{};
    // The bitmap serves as both shape and mask. Its single mask bit is 0, so no pixel is drawn and
    // the colours do not matter.
    x11.empty_cursor = x11.pointer.create_pixmap_cursor(x11.display, bitmap, bitmap, &black, &black, 0, 0);
    // The server allows the pixmap to be freed as soon as the cursor has been made from it.
    x11.pointer.free_pixmap(x11.display, bitmap);
    return x11.empty_cursor;
}

bool pointer_grab() {
    X11BusyScope busy;
    if (!connection_usable()) return false;
    XCursor cursor = empty_cursor();
    // The second terminal_xwindow() confines the pointer to the terminal. Motion is not in the
    // event mask, so movement has to be read with pointer_position. The asynchronous modes keep
    // pointer and keyboard events flowing during the grab.
    int result = x11.pointer.grab_pointer(x11.display, terminal_xwindow(), 0, kXButtonEventMask, kXGrabModeAsync,
                                          kXGrabModeAsync, terminal_xwindow(), cursor, 0);
    x11.pointer.flush(x11.display);
    return result == kXGrabSuccess && !x11.display_lost;
}

void pointer_ungrab() {
    X11BusyScope busy;
    if (!connection_usable()) return;
    x11.pointer.ungrab_pointer(x11.display, 0);
    // Xlib just queues an ungrab; without the flush the pointer could stay confined until some
    // later call sent the queue.
    x11.pointer.flush(x11.display);
}

// In root coordinates: the root is known from the walk up the terminal's windows.
void pointer_warp(int32_t x, int32_t y) {
    X11BusyScope busy;
    if (!connection_usable()) return;
    // With no source window the move is unconditional, and with the root as destination x and y
    // are absolute.
    x11.pointer.warp_pointer(x11.display, 0, x11.root, 0, 0, 0, 0, x, y);
    x11.pointer.flush(x11.display);
}

// Returns one press or release of the left button per call and drops other events on the way, so a
// caller can repeat it until it gets kX11NoButtonEvent.
int pointer_next_button_event() {
    X11BusyScope busy;
    if (!connection_usable()) return kX11NoButtonEvent;
    // XNextEvent blocks on an empty queue, so it is called only when an event is waiting.
    while (x11.pointer.pending(x11.display) > 0 && !x11.display_lost) {
        XEventData event{};
        x11.pointer.next_event(x11.display, &event);
        if (event.type != kXButtonPress && event.type != kXButtonRelease) continue;
        if (event.button.button != kXButton1) continue;
        return event.type == kXButtonPress ? kX11ButtonPress : kX11ButtonRelease;
    }
    return kX11NoButtonEvent;
}

bool pointer_idle() { return x11_busy_depth == 0; }

// Filled by position, so the order here must follow the members of X11PointerCalls.
constexpr X11PointerCalls kServerPointerCalls = {pointer_window_area, pointer_position, pointer_grab, pointer_ungrab,
                                                 pointer_warp,        pointer_next_button_event, pointer_idle};

// The terminal's window and its ancestors up to (not including) the root: the window
// manager may give the focus to the top-level window or its frame rather than to the
// terminal's inner window.
bool learn_window_chain(XWindow window) {
    x11.window_count = 0;
    while (window != 0 && x11.window_count < kMaxWindowChain) {
        XWindow root = 0;
        XWindow parent = 0;
        XWindow* children = nullptr;
        unsigned int child_count = 0;
        // A failure at the first window leaves the count at 0 and the function returns false; a
        // failure higher up keeps the windows found so far.
        if (!x11.calls.query_tree(x11.display, window, &root, &parent, &children, &child_count)) break;
        // The child list is not needed, but Xlib allocates it at every level and it must be freed.
        if (children != nullptr) x11.calls.free_memory(children);
        x11.windows[x11.window_count++] = window;
        x11.root = root;
        // The root stays out of the chain: with it in, focus on the root would count as focus on
        // the terminal, and managed_window could fall back to the whole screen.
        if (parent == root) break;
        window = parent;
    }
    return x11.window_count > 0;
}

void learn_key_codes() {
    x11.codes = {};
    for (uint32_t i = 0; i < kX11KeySymCount; ++i) {
        uint8_t key_code = x11.calls.keysym_to_keycode(x11.display, kX11KeySyms[i].keysym);
        // Key code 0 means the keyboard layout has no key for this symbol. Skipping it leaves the
        // slot empty, so x11_knows_key answers false.
        if (key_code != 0) add_x11_key_code(x11.codes, kX11KeySyms[i].key, key_code);
    }
}

// Adapts XQueryTree to the lookup that window_within takes. The root has no parent, so reaching it
// returns false and ends the walk.
bool parent_from_server(uint32_t window, uint32_t* parent, void*) {
    XWindow root = 0;
    XWindow found = 0;
    XWindow* children = nullptr;
    unsigned int child_count = 0;
    if (!x11.calls.query_tree(x11.display, window, &root, &found, &children, &child_count)) return false;
    if (children != nullptr) x11.calls.free_memory(children);
    *parent = static_cast<uint32_t>(found);
    return found != 0;
}

// The focus on the terminal's window, a window around it or one inside it. The walk up
// from a child costs the server a round trip a level, so its verdict is kept until the
// focus moves.
bool window_is_ours(XWindow window) {
    // The stored chain is tried first because it needs no request to the server.
    for (uint32_t i = 0; i < x11.window_count; ++i) {
        if (x11.windows[i] == window) return true;
    }
    // The lookup works on 32-bit ids, so a larger value is refused rather than cut down to one
    // that might match another window.
    if (window <= 1 || window > 0xFFFFFFFFu) return false;  // None, PointerRoot
    // The zeroed judged_focus cannot pass for a kept verdict, as a window of 0 has already
    // returned above.
    if (window != x11.judged_focus) {
        x11.judged_focus = window;
        x11.judged_inside = window_within(static_cast<uint32_t>(window), static_cast<uint32_t>(x11.windows[0]),
                                          parent_from_server, nullptr);
    }
    return x11.judged_inside;
}

}  // namespace

// The type lets a signal handler read the depth in one piece; pointer_idle reports true when it is
// 0.
volatile sig_atomic_t x11_busy_depth;

// Each rectangle is written as soon as it is read, so after a false result places may be partly
// filled and should not be used.
bool read_x11_window_places(X11WindowPlaces* places) {
    X11BusyScope busy;
    if (!connection_usable()) return false;
    return window_place(managed_window(), &places->top_level) && window_place(terminal_xwindow(), &places->terminal) &&
           window_place(x11.root, &places->screen);
}

// Asks the window manager for the change. True means that the message was sent; the window manager
// decides whether and when the window changes, so its place has to be read again afterwards.
bool request_x11_fullscreen(bool fullscreen) {
    X11BusyScope busy;
    if (!connection_usable()) return false;
    XEventData event{};
    event.client.type = kXClientMessage;
    event.client.window = managed_window();
    event.client.message_type = x11.pointer.intern_atom(x11.display, "_NET_WM_STATE", 0);
    // Format 32 makes Xlib take data as five longs, even where a long is 64 bits wide.
    event.client.format = 32;
    event.client.data[0] = fullscreen ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    event.client.data[1] = static_cast<long>(x11.pointer.intern_atom(x11.display, "_NET_WM_STATE_FULLSCREEN", 0));
    event.client.data[3] = 1;  // from an application
    // An atom of 0 means the name could not be obtained; the message is then not sent. It goes to
    // the root because window managers listen there, while the window field says which window is
    // meant.
    bool sent = event.client.message_type != 0 && event.client.data[1] != 0 &&
                x11.pointer.send_event(x11.display, x11.root, 0, kXSubstructureRedirectAndNotify, &event) != 0;
    x11.pointer.flush(x11.display);
    return sent && !x11.display_lost;
}

// Treats a window that misses the screen's edges by less than one cell as covering it, since a
// terminal may size itself in whole cells. On a 1920 x 1080 screen with 10 x 20 cells, {0, 0,
// 1915, 1070} falls short by 5 and 10 and gives the screen; a right edge of 1905 falls short by 15
// and gives the window back. A window that reaches past the screen is also returned unchanged.
WindowRect x11_covering_rect(const WindowRect& top_level, const WindowRect& screen, int32_t cell_width,
                             int32_t cell_height) {
    int32_t short_x = screen.right - top_level.right;
    int32_t short_y = screen.bottom - top_level.bottom;
    bool at_corner = top_level.left == screen.left && top_level.top == screen.top;
    bool close = short_x >= 0 && short_x < cell_width && short_y >= 0 && short_y < cell_height;
    return at_corner && close ? screen : top_level;
}

// Null before opening and after the connection is lost. A table fetched earlier may still be
// called, as its functions that use the connection test it themselves.
const X11PointerCalls* x11_pointer_calls() { return connection_usable() ? &kServerPointerCalls : nullptr; }

// Pairs virtual-key codes with key symbols; letters use the lower-case symbol, the one a key gives
// without Shift. A key may stand here twice, as left and right Shift do, which fills both slots in
// X11KeyCodes. A third distinct key code for the same key would be dropped.
const X11KeySym kX11KeySyms[] = {
    {'A', 0x61}, {'B', 0x62}, {'C', 0x63}, {'D', 0x64}, {'E', 0x65}, {'F', 0x66}, {'G', 0x67},
    {'H', 0x68}, {'I', 0x69}, {'J', 0x6a}, {'K', 0x6b}, {'L', 0x6c}, {'M', 0x6d}, {'N', 0x6e},
    {'O', 0x6f}, {'P', 0x70}, {'Q', 0x71}, {'R', 0x72}, {'S', 0x73}, {'T', 0x74}, {'U', 0x75},
    {'V', 0x76}, {'W', 0x77}, {'X', 0x78}, {'Y', 0x79}, {'Z', 0x7a}, {'0', 0x30}, {'1', 0x31},
    {'2', 0x32}, {'3', 0x33}, {'4', 0x34}, {'5', 0x35}, {'6', 0x36}, {'7', 0x37}, {'8', 0x38},
    {'9', 0x39}, {32, 0x20},      // Space
    {27, 0xff1b},                 // Escape
    {9, 0xff09},                  // Tab
    {13, 0xff0d}, {13, 0xff8d},   // Return, keypad Enter
    {8, 0xff08},                  // BackSpace
    {16, 0xffe1}, {16, 0xffe2},   // Shift
    {17, 0xffe3}, {17, 0xffe4},   // Control
    {18, 0xffe9}, {18, 0xffea},   // Alt
    {91, 0xffeb}, {92, 0xffec},   // Super: the Windows keys
    {37, 0xff51}, {38, 0xff52}, {39, 0xff53}, {40, 0xff54},  // Left, Up, Right, Down
};
const uint32_t kX11KeySymCount = sizeof(kX11KeySyms) / sizeof(kX11KeySyms[0]);

// Slot 0 fills first, then slot 1. If both Shift symbols lead to key codes 50 and 62 the slots
// hold {50, 62}; if both lead to 50, it is stored once.
void add_x11_key_code(X11KeyCodes& codes, uint8_t key, uint8_t key_code) {
    uint8_t* slots = codes.codes[key];
    if (slots[0] == 0 || slots[0] == key_code) {
        slots[0] = key_code;
    } else if (slots[1] == 0) {
        slots[1] = key_code;
    }
}

bool x11_key_in_map(const X11KeyCodes& codes, const uint8_t key_map[32], uint8_t key) {
    for (uint8_t key_code : codes.codes[key]) {
        // Key code 38 is bit 6 of byte 4. The test for 0 keeps an empty slot from reading bit 0 of
        // the map.
        if (key_code != 0 && (key_map[key_code / 8] >> (key_code % 8)) & 1) return true;
    }
    return false;
}

// Slot 0 is filled before slot 1, so it alone tells whether the layout has the key.
bool x11_knows_key(const X11KeyCodes& codes, uint8_t key) { return codes.codes[key][0] != 0; }

// Accepts decimal, or hexadecimal after 0x, and the whole text must be digits: "0x1a" gives 26,
// while "", "0x", "12z" and "0" fail. window is left untouched on failure.
bool parse_window_id(const char* text, uint32_t* window) {
    if (text == nullptr) return false;
    uint32_t base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    uint64_t value = 0;
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        char c = *text;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * base + digit;
        // Tested after each digit, so the value is at most 32 bits wide before the next
        // multiplication and the 64-bit arithmetic cannot overflow.
        if (value > 0xFFFFFFFFu) return false;
    }
    // X uses 0 for no window.
    if (value == 0) return false;
    *window = static_cast<uint32_t>(value);
    return true;
}

bool window_within(uint32_t window, uint32_t ancestor, X11ParentLookup parent_of, void* context) {
    // Tests the window itself and then up to 16 levels above it, so the walk ends even if the
    // lookup went round in a circle. A window of 0 is not within anything.
    for (uint32_t level = 0; level <= kMaxWindowChain && window != 0; ++level) {
        if (window == ancestor) return true;
        uint32_t parent = 0;
        if (!parent_of(window, &parent, context)) return false;
        window = parent;
    }
    return false;
}

bool open_x11_key_poll() {
    uint32_t window = 0;
    const char* display_name = std::getenv("DISPLAY");
    // Both variables are needed: DISPLAY names the server and WINDOWID the terminal's window on
    // it.
    if (display_name == nullptr || display_name[0] == '\0' || !parse_window_id(std::getenv("WINDOWID"), &window)) {
        return false;
    }
    // Clears the state without releasing anything, so an earlier connection must be closed first.
    x11 = {};
    x11.library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11.library == nullptr) return false;
    if (load_calls()) {
        // Set before the display is opened, so that the first requests on the new connection are
        // already covered.
        x11.calls.set_error_handler(ignore_x_error);
        x11.calls.set_io_error_handler(ignore_x_io_error);
        x11.display = x11.calls.open_display(display_name);
    }
    if (x11.display != nullptr) {
        // Belongs to one display, so it can be set only once that is open. Without it Xlib would
        // end the process after the I/O error handler returned.
        x11.calls.set_io_error_exit_handler(x11.display, note_display_lost, nullptr);
        x11.pointer_loaded = load_pointer_calls();
        learn_key_codes();
        if (learn_window_chain(window)) return true;
    }
    // Also reached with the library loaded but no display; the close tests each part separately.
    close_x11_key_poll();
    return false;
}

void close_x11_key_poll() {
    X11BusyScope busy;
    // A nonzero cursor implies that the pointer calls were loaded, so free_cursor is not null
    // here.
    if (x11.display != nullptr && !x11.display_lost && x11.empty_cursor != 0) {
        x11.pointer.free_cursor(x11.display, x11.empty_cursor);
    }
    if (x11.display != nullptr && !x11.display_lost) x11.calls.close_display(x11.display);
    // Unloaded last, because the calls above live in the library.
    if (x11.library != nullptr) dlclose(x11.library);
    // The cleared state makes a second close do nothing and every key read as up and unknown.
    x11 = {};
}

bool refresh_x11_keys() {
    X11BusyScope busy;
    if (x11.display == nullptr || x11.display_lost) return false;
    XWindow focus = 0;
    int revert_to = 0;
    // The key map covers the whole keyboard whichever window has the focus, so without this test
    // keys typed into another program would reach the game.
    x11.calls.get_input_focus(x11.display, &focus, &revert_to);
    // On false the old key map stays in place, so the caller must not take x11_poll_key_down's
    // answer as current.
    if (x11.display_lost || !window_is_ours(focus)) return false;
    char key_map[32] = {};
    if (!x11.calls.query_keymap(x11.display, key_map) || x11.display_lost) return false;
    // char may be signed; as unsigned bytes the map can be shifted without sign bits coming in.
    for (uint32_t i = 0; i < 32; ++i) x11.key_map[i] = static_cast<uint8_t>(key_map[i]);
    return true;
}

// Answers from the last refresh, so all keys asked about between two refreshes come from the same
// moment.
bool x11_poll_key_down(uint8_t key) { return x11_key_in_map(x11.codes, x11.key_map, key); }
bool x11_poll_knows_key(uint8_t key) { return x11_knows_key(x11.codes, key); }
