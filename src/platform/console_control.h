#pragma once
// What the console's control events do, apart from how the system delivers them: Ctrl+C
// and Ctrl+Break ask the game to end; closing the console window, logging off and shutting
// down ask the same, free the cursor at once, and then hold the system back until the main
// thread has saved the game and given the console back, since the system ends the process
// as soon as the handler returns.
#include <cstdint>

enum ControlEvent : uint8_t {
    kControlInterrupt = 1,  // Ctrl+C, Ctrl+Break
    kControlClose = 2,      // the console window closed, log-off, shut-down
    kControlOther = 3,
};

// Windows ends the process about 5 s after a close event; the exit path needs a frame,
// the save (about 570 KB, flushed) and the console restore, so 3 s leaves both room.
constexpr uint32_t kCloseWaitMilliseconds = 3000;

// Answers one control event on the thread the system delivered it on; true means it was
// handled. For a close the answer comes after the main thread's announcement below, or
// after wait_limit_milliseconds at the latest.
bool answer_control_event(ControlEvent event, uint32_t wait_limit_milliseconds);

// Main thread, after the last save and the console restore, right before the process ends:
// lets a waiting close answer return.
void announce_console_given_back();

// Close answers waiting for the announcement now (for tests).
uint32_t close_answers_waiting();

// Forgets the announcement (for tests; the game announces once per process).
void reset_console_given_back();
