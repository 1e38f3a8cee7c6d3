#pragma once
// Recording and replaying a run at the boundary where the game reads the outside world:
// the InputSystem table (records, focus, key polls, capture), the click words, whether
// the window covers its monitor, the frame's elapsed time and window size, and the save
// file read at start-up. Recording wraps the backend's table and writes each answer to
// the journal; replaying answers every call from the journal instead, so the game
// update, the render and the save run exactly as they did.
//
// Limits: the display-mode switch of the settings screen is not replayed (the replay's
// window system is one of quiet failures; whether the window covered its monitor is
// replayed). A quit that arrives from another thread (the control handler) is written
// at the next call through the boundary.
#include <cstdint>

#include "core/settings.h"
#include "platform/journal.h"
#include "platform/platform.h"

enum JournalMode : uint8_t {
    kJournalOff = 0,
    kJournalRecording = 1,
    kJournalReplaying = 2,
};

JournalMode journal_mode();

// ---------------------------------------------------------------------------------
// Recording (main thread). A failed open or write stops the recording and is kept for
// one line on standard error at exit; the game goes on as if nothing were recorded.

void begin_recording(const char* path);
void record_journal_header(int32_t window_width, int32_t window_height);
void record_save_file(uint32_t result, const uint8_t* bytes, uint32_t count);
// The start of the frames: the settings, the game's window and the focused one. From
// here on every call through the returned table is written.
const InputSystem& start_recording_input(const InputSystem& real, const Settings& settings,
                                         WindowHandle game_window, WindowHandle focused_window);
void record_elapsed(float seconds);
void record_window(bool read_ok, const ConsoleWindow& window);
// Writes what is gathered and closes the file.
void finish_recording();
// True when the recording stopped early; then writes the line that says why into `line`, cut to fit capacity.
bool append_recording_failure(char* line, uint32_t capacity);

// Calls of the display-mode code that are not recorded one by one (while paused).
void pause_journal();
void resume_journal();

// ---------------------------------------------------------------------------------
// Replaying

// Reads and checks the journal; false with the problem filled in.
bool open_replay(const char* path, JournalProblem* problem);
// The same for a journal already in memory (the fuzzer's input).
bool open_replay_bytes(const uint8_t* bytes, uint32_t size, JournalProblem* problem);
const JournalView& replay_view();
// The start event: the settings, the game's window and the focused one, and the table
// that answers the game from the journal from here on. False when the first event is
// not the start.
bool start_replay_input(Settings* settings, WindowHandle* game_window, WindowHandle* focused_window,
                        const InputSystem** table);
// The next frame's elapsed seconds; false at the end of the journal (or after it went
// wrong).
bool replay_elapsed(float* seconds);
// The window size the recorded frame read.
bool replay_window(bool* read_ok, ConsoleWindow* window);
// The save file as read at start-up: result (JournalSaveResult) and bytes.
uint32_t replay_save_file(uint8_t* destination, uint32_t capacity, uint32_t* bytes_read);
// Set when the game asked for something the journal does not hold at that point; the
// text says what and at which frame.
bool replay_diverged();
const char* replay_divergence_text();
uint64_t replay_frame_number();

// ---------------------------------------------------------------------------------
// The boundary calls outside the InputSystem table, recorded or replayed by the mode.

// The swallowed clicks taken by the update (the click words' count, exchanged for 0).
uint32_t journal_take_clicks(uint32_t live_count);
// The held word as the update reads it.
uint32_t journal_click_held(uint32_t live_held);
// Whether the window covers its monitor, as the settings screen reads it.
bool journal_covers_monitor(bool live_result);
