#pragma once
// A scripted stand-in for the window calls of the display mode: one console-host window
// on one monitor, a clock that moves only when the code sleeps, and hosts that react to
// their display mode or their shortcut keys (or not) after a delay the test chooses.
// Keys and the foreground come from the scripted input platform (scripted_platform.h).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_mode.h"
#include "scripted_platform.h"

inline bool operator==(const WindowRect& a, const WindowRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace scripted {

inline int invisible_console_token = 3;
inline WindowHandle invisible_console() { return &invisible_console_token; }

constexpr WindowRect kMonitor = {0, 0, 1920, 1080};
constexpr WindowRect kNormalRect = {100, 100, 900, 700};
constexpr WindowRect kMaximizedRect = {-8, -8, 1928, 1048};  // a maximised window keeps its caption
constexpr WindowRect kClampedRect = {0, 0, 1913, 1040};      // whole cells of the captioned window
constexpr uint32_t kCaptionedStyle = 0x14CF0000;             // WS_OVERLAPPEDWINDOW, visible, clipsiblings
constexpr uint32_t kEdgeExStyle = 0x310;
constexpr uint32_t kGameThread = 77;

enum class Reaction { kNone, kSwitch };

struct ScriptedWindow {
    int64_t now_ms;
    // The window and how it looks.
    WindowHost host;
    bool is_console_window;  // false: the console window is an invisible pseudo-window
    bool visible;
    bool minimized;
    bool maximized;
    bool host_fullscreen;  // the host's own fullscreen mode is on
    uint32_t style;
    uint32_t extended_style;
    WindowRect rect;
    uint32_t owner_thread;
    // What the calls do.
    bool placement_readable;
    bool display_mode_accepted;
    Reaction display_mode_reaction;
    Reaction f11_reaction;
    Reaction alt_enter_reaction;
    int64_t reaction_delay_ms;
    bool style_write_fails;
    bool move_ignored;           // SetWindowPos succeeds but the window stays where it is
    int64_t move_lag_ms;         // the window first snaps a little short and gets there this much later
    int64_t move_due_at;         // -1: no move pending
    WindowRect move_target;
    // A host whose window grows only as far as its screen buffer, which then grows to the
    // window: this many moves stop short (at kClampedRect) before one reaches the target.
    int moves_stopping_short;
    int64_t snap_back_after_ms;  // a covering move is undone once, this much later (0: never)
    int64_t snap_back_due_at;    // -1: none
    uint32_t keys_inserted_cap;  // SendInput inserts at most this many (0: all)
    bool focus_lost_pending;
    int64_t keys_released_at;  // every held key goes up at this moment (-1: never)
    int64_t comes_to_front_at;  // bring_to_front makes it the foreground from this moment (-1: never)
    // Scheduled change of the host mode, carried out when the clock reaches it.
    int64_t switch_due_at;  // -1: none
    // What happened.
    WindowPlacement placement;
    std::vector<std::string> calls;
    std::vector<SyntheticKey> sent_keys;
    std::vector<int64_t> send_times;
    int discards;
};
inline ScriptedWindow window;

// The window as the host draws it in its current modes.
inline void apply_host_mode() {
    if (window.host_fullscreen) {
        window.style &= ~kWsCaption;
        window.rect = kMonitor;
    } else {
        window.style |= kWsCaption;
        window.rect = window.maximized ? kMaximizedRect : kNormalRect;
    }
}

inline void advance_clock(int64_t to) {
    window.now_ms = to;
    if (window.switch_due_at >= 0 && window.now_ms >= window.switch_due_at) {
        window.switch_due_at = -1;
        window.host_fullscreen = !window.host_fullscreen;
        apply_host_mode();
    }
    if (window.move_due_at >= 0 && window.now_ms >= window.move_due_at) {
        window.move_due_at = -1;
        window.rect = window.move_target;
    }
    if (window.snap_back_due_at >= 0 && window.now_ms >= window.snap_back_due_at) {
        window.snap_back_due_at = -1;
        window.rect = kClampedRect;
    }
    if (window.keys_released_at >= 0 && window.now_ms >= window.keys_released_at) {
        for (bool& key : platform.keys) key = false;
    }
    if (window.comes_to_front_at >= 0 && window.now_ms >= window.comes_to_front_at) {
        platform.foreground = game_window();
    }
}

inline void schedule_switch(Reaction reaction) {
    if (reaction == Reaction::kSwitch) {
        window.switch_due_at = window.now_ms + window.reaction_delay_ms;
        advance_clock(window.now_ms);
    }
}

inline int64_t now_ms() { return window.now_ms; }
inline void sleep_ms(uint32_t ms) { advance_clock(window.now_ms + ms); }
inline void dpi() {}
inline WindowHandle console() { return window.is_console_window ? game_window() : invisible_console(); }
inline WindowHandle root_owner(WindowHandle console_window) { return console_window; }
inline bool is_game(WindowHandle w) { return w == game_window(); }
inline WindowHost host_of(WindowHandle w) { return is_game(w) ? window.host : kHostOther; }
inline bool is_visible(WindowHandle w) { return is_game(w) && window.visible; }
inline bool is_minimized(WindowHandle w) { return is_game(w) && window.minimized; }
inline uint32_t owner(WindowHandle w) { return is_game(w) ? window.owner_thread : 0; }
inline bool read_styles(WindowHandle w, uint32_t* style, uint32_t* extended) {
    if (!is_game(w)) return false;
    *style = window.style;
    *extended = window.extended_style;
    return true;
}
inline bool write_style(WindowHandle w, uint32_t style) {
    window.calls.push_back("style");
    if (!is_game(w) || window.style_write_fails) return false;
    window.style = style;
    return true;
}
inline bool write_extended(WindowHandle w, uint32_t extended) {
    window.calls.push_back("exstyle");
    if (!is_game(w)) return false;
    window.extended_style = extended;
    return true;
}
inline bool window_rect(WindowHandle w, WindowRect* rect) {
    if (!is_game(w)) return false;
    *rect = window.rect;
    return true;
}
inline bool monitor_rect(WindowHandle w, WindowRect* rect) {
    if (!is_game(w)) return false;
    *rect = kMonitor;
    return true;
}
inline bool client_rect(WindowHandle w, WindowRect* rect) {
    if (!is_game(w)) return false;
    *rect = {0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
    return true;
}
inline bool show(WindowHandle w, ShowCommand command) {
    window.calls.push_back(command == kShowMaximized ? "maximize" : "restore");
    if (!is_game(w)) return false;
    window.maximized = command == kShowMaximized;
    window.minimized = false;
    if (!window.host_fullscreen && (window.style & kWsCaption) != 0) apply_host_mode();
    return true;
}
inline bool read_placement(WindowHandle w, WindowPlacement* placement) {
    if (!is_game(w) || !window.placement_readable) return false;
    *placement = {};
    placement->show_command = window.maximized ? uint32_t{kShowMaximized} : 1u;
    placement->normal = kNormalRect;
    return true;
}
inline bool write_placement(WindowHandle w, const WindowPlacement& placement) {
    window.calls.push_back("placement");
    if (!is_game(w)) return false;
    window.placement = placement;
    window.maximized = placement.show_command == kShowMaximized;
    if ((window.style & kWsCaption) != 0) window.rect = window.maximized ? kMaximizedRect : placement.normal;
    return true;
}
inline bool move_onto(WindowHandle w, const WindowRect& rect) {
    window.calls.push_back("move");
    if (!is_game(w)) return false;
    if (window.move_ignored) return true;
    if (window.move_due_at >= 0 && window.move_target == rect) return true;  // on its way there already
    window.rect = rect;
    if (window.moves_stopping_short > 0) {
        --window.moves_stopping_short;
        window.rect.right = window.rect.left + std::min(rect.right - rect.left, kClampedRect.right);
        window.rect.bottom = window.rect.top + std::min(rect.bottom - rect.top, kClampedRect.bottom);
        return true;
    }
    if (window.snap_back_after_ms > 0) {
        window.snap_back_due_at = window.now_ms + window.snap_back_after_ms;
        window.snap_back_after_ms = 0;
    }
    if (window.move_lag_ms > 0) {
        window.rect.right -= 7;
        window.move_target = rect;
        window.move_due_at = window.now_ms + window.move_lag_ms;
    }
    return true;
}
inline bool refresh_frame(WindowHandle w) {
    window.calls.push_back("frame");
    if (!is_game(w)) return false;
    apply_host_mode();  // a host in its fullscreen mode keeps the window over the monitor
    return true;
}
inline bool set_display_mode(bool fullscreen) {
    window.calls.push_back(fullscreen ? "display_full" : "display_windowed");
    if (!window.display_mode_accepted) return false;
    if (fullscreen != window.host_fullscreen) schedule_switch(window.display_mode_reaction);
    return true;
}
inline bool bring_to_front(WindowHandle) {
    window.calls.push_back("front");
    if (window.comes_to_front_at >= 0) advance_clock(window.now_ms);
    return true;
}
inline bool is_f11(const SyntheticKey* keys, uint32_t count) { return count == 2 && keys[0].code == kVkF11; }
inline uint32_t send_keys(const SyntheticKey* keys, uint32_t count) {
    window.calls.push_back(is_f11(keys, count) ? "F11" : "Alt+Enter");
    window.send_times.push_back(window.now_ms);
    uint32_t inserted = window.keys_inserted_cap != 0 && window.keys_inserted_cap < count ? window.keys_inserted_cap : count;
    for (uint32_t i = 0; i < inserted; ++i) window.sent_keys.push_back(keys[i]);
    if (inserted == count) schedule_switch(is_f11(keys, count) ? window.f11_reaction : window.alt_enter_reaction);
    return inserted;
}
inline bool focus_lost() { return window.focus_lost_pending; }
inline void discard() { ++window.discards; }

inline const WindowSystem kScriptedWindows = {
    .now_milliseconds = now_ms,
    .sleep_milliseconds = sleep_ms,
    .request_dpi_awareness = dpi,
    .console_window = console,
    .root_owner = root_owner,
    .host_of = host_of,
    .is_visible = is_visible,
    .is_minimized = is_minimized,
    .owner_thread = owner,
    .read_styles = read_styles,
    .write_style = write_style,
    .write_extended_style = write_extended,
    .window_rect = window_rect,
    .monitor_rect = monitor_rect,
    .client_rect = client_rect,
    .show = show,
    .read_placement = read_placement,
    .write_placement = write_placement,
    .move_onto = move_onto,
    .refresh_frame = refresh_frame,
    .set_host_display_mode = set_display_mode,
    .bring_to_front = bring_to_front,
    .send_keys = send_keys,
    .focus_lost_pending = focus_lost,
    .discard_input = discard,
};

// A fresh process with a windowed classic console host in the foreground that reacts to
// nothing; tests turn on what they need.
inline void reset_windows(WindowHost host = kHostClassicConsole) {
    window = {};
    window.now_ms = 1000;
    window.host = host;
    window.is_console_window = host == kHostClassicConsole;
    window.visible = true;
    window.style = kCaptionedStyle;
    window.extended_style = kEdgeExStyle;
    window.rect = kNormalRect;
    window.owner_thread = kGameThread;
    window.placement_readable = true;
    window.display_mode_accepted = true;
    window.reaction_delay_ms = 30;
    window.keys_released_at = -1;
    window.comes_to_front_at = -1;
    window.switch_due_at = -1;
    window.move_due_at = -1;
    window.snap_back_due_at = -1;
    set_display_changes({});
    window_system = &kScriptedWindows;
}

}  // namespace scripted
