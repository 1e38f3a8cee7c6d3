#pragma once
// Fullscreen and back for the window the game runs in, which belongs to a console host:
// maximising, the host's own display mode, the host's keyboard shortcut and, for the
// classic host, a caption-less popup over the monitor. What was changed is remembered
// so that the exit gives the window back its styles, display mode and placement.
// Fullscreen is always judged by looking at the window (covers_monitor). The system
// calls are the backend's WindowSystem table (platform.h); tests script it.
#include <cstdint>

#include "core/virtual_keys.h"
#include "platform/platform.h"

// What the game changed about its window. Kept by the display code for the process's
// lifetime, zero at start; main thread only (start-up, the settings screen's action,
// shutdown).
struct DisplayState {
    WindowHandle prepared_window;  // the window chosen at start-up
    uint32_t prepared_thread;      // its owner then; a window with another owner is left alone
    bool initial_fullscreen;       // covers_monitor at start-up
    bool placement_saved;          // saved_placement is valid; without it no style is changed
    bool placement_restore;        // saved_placement goes back at exit
    bool style_changed;            // make_borderless changed the styles
    bool host_toggled;             // the host's own fullscreen mode was switched by the game
    bool shortcut_sent;            // keys were synthesised since the settings action began
    uint32_t saved_style;
    uint32_t saved_exstyle;
    WindowPlacement saved_placement;
};
const DisplayState& display_changes();
// Starts from the given changes, as if made earlier: a fresh process, or a test's setting.
void set_display_changes(const DisplayState& changes);

// What the display decisions talk to: the backend's table or a test's scripted one. Set
// by start-up before prepare_window; a table of quiet failures until then.
extern const WindowSystem* window_system;
const WindowSystem& no_window_system();

constexpr uint32_t kWsCaption = 0xC00000;
constexpr uint32_t kWsOverlappedWindow = 0xCF0000;
constexpr uint32_t kWsPopup = 0x80000000;
constexpr uint32_t kWsExEdges = 0x300;  // WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE

constexpr int64_t kKeyboardDeadlineMs = 2000;  // for a host switch by keys, waits included
constexpr int64_t kSwitchPollMs = 1500;        // a switch not seen by then counts as failed
constexpr int64_t kSettleMs = 1500;            // the start-up wait for a settled window
constexpr int64_t kMoveRepeatMs = 200;         // the borderless move again, while it falls short
constexpr int64_t kCoverHoldMs = 500;          // a borderless window counts once it covers this long
constexpr uint32_t kPollStepMs = 10;
constexpr uint32_t kAfterSwitchMs = 50;

// True only if the window has no caption and its rectangle is its monitor's exactly.
bool covers_monitor(WindowHandle window);

// Asks the host to switch its fullscreen mode; true if covers_monitor changed.
bool toggle_host_fullscreen(WindowHandle window);

// Classic host only: the window becomes a popup over its monitor. True if it stays one.
bool make_borderless(WindowHandle window);

// Start-up, after the click hook has started: chooses the window, remembers it, switches
// it to fullscreen when the game asks for that (its setting), waits for the window to
// settle and makes it the focused one.
void prepare_window(bool fullscreen_wanted);

// The settings screen's "Display" action, on focused_window. If it synthesised a shortcut,
// the input that arrived meanwhile is discarded.
void toggle_display_mode();

// Shutdown: undoes the style, then the host mode, then the placement, while the window
// is still owned by the thread that owned it at start-up.
void restore_window();
