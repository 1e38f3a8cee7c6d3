#pragma once
// The portable half of focus detection, the click words and the mouse capture requests:
// the rules that decide when keys count, when the capture is engaged or given back and
// where the click hook swallows presses. The system calls behind them are the backend's
// InputSystem table (platform.h).
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/virtual_keys.h"
#include "platform/platform.h"


// The game's window as last found, and as last confirmed to be in the foreground (null
// after a focus lost until confirmed again). Kept here; main thread only (start-up, game
// update, window preparation).
WindowHandle known_game_window();
WindowHandle focused_window();
// Both at once: start-up's window preparation, a replayed journal's start, a fresh test.
void set_focus_windows(WindowHandle game_window, WindowHandle focused_window);
void set_known_game_window(WindowHandle window);
// The game lost the foreground: keys and captures wait until it is confirmed again.
void forget_focused_window();

// Words shared with the click hook thread. Process lifetime; each is a single word
// changed only with atomic operations. The hook thread increments click_count and
// exchanges click_held; the main thread (and any thread releasing the capture) sets the
// target and takes or resets the counts.
struct ClickWords {
    std::atomic<WindowHandle> click_hook_target;  // presses inside it are swallowed; null: none
    std::atomic<uint32_t> click_held;             // a swallowed press whose release is not yet seen
    std::atomic<uint32_t> click_count;            // swallowed presses not yet taken by the update
    std::atomic<uint32_t> click_hook_active;      // the low-level hook is installed
    std::atomic<uint32_t> click_hook_stop;        // asks the hook thread to end
};
extern ClickWords click_words;

// The update's reads of the click words, through the journal when one is recorded or
// replayed: the swallowed presses taken (reset to 0), and the held word.
uint32_t take_swallowed_clicks();
bool swallowed_click_held();

// Guards the backend's mouse capture. Taken inside the platform layer only: by the main
// thread (capture requests, the look offset, window preparation) and by the console
// control handler's thread (release on close).
extern std::mutex capture_lock;

// What the game update talks to: the backend's table, or a test's scripted one. Set by
// start-up before the first update; a table of quiet failures until then.
extern const InputSystem* input_system;
const InputSystem& no_input_system();

// True if the foreground window is the game's window; records it in focused_window.
// Fills game_window in lazily while it is still null.
bool game_has_focus();

// Engages the capture on focused_window unless the process is quitting, and points the
// click hook at the captured window. The game decides when play wants the capture.
void request_capture();

// The captured cursor's offset in pixels since the last call (false and 0, 0 without a
// capture or movement); also keeps the click hook pointed at the captured window.
bool take_look_offset(int32_t* dx, int32_t* dy);

// Gives the capture back: click words cleared, the backend's capture released. Main
// thread.
void request_capture_release();

// The same for any thread (the console control handler): it leaves the main thread's
// own values alone and touches only the atomic click words and, under the lock, the
// capture.
void release_capture_from_any_thread();

// With capture_lock held: the click hook swallows inside the captured window only while
// the capture is engaged and the hook is installed.
void update_click_hook_target();
