#pragma once
#include <cstdint>

// Everything the game asks of the operating system, in the game's own terms. Two
// backends implement all of it: win32/ (the Windows console, kernel32 and user32) and
// posix/ (a terminal stand-in). Nothing else in the program includes an OS header.
// Functions report failure by returning false and leave state unchanged.

// ---------------------------------------------------------------------------------
// Process and command line

// Hands the backend the arguments main() received. Windows reads GetCommandLineW
// instead and ignores them; the terminal backend treats each argument as one word.
void remember_command_line(int argument_count, char** arguments);

// True if the option occurs as a whole word on the command line (the program's own
// path included), case-sensitive: a word that merely starts with it does not count.
bool has_option(const char* name);

// Ends the process with the exit code; nothing after it runs.
[[noreturn]] void end_process(int exit_code);

// Writes the bytes to standard output as it is at this moment (redirected or not),
// repeating partial writes; stops silently at the first failed or empty write.
void write_standard_output(const uint8_t* bytes, uint32_t count);

// Per-monitor DPI awareness where the system has it; the result does not matter.
void request_dpi_awareness();

// ---------------------------------------------------------------------------------
// Console set-up and shutdown, called in the order of the start-up in shell/.

// Takes the standard handles and remembers the input mode, output mode and cursor
// found at start. False when there is no console (or input or output is redirected);
// nothing has been changed then.
bool read_console_state();

// Raw input: no line editing or echo, window, mouse and focus records on; Ctrl+C stays
// a control event exactly when it was one at start.
bool set_game_input_mode();

// Turns escape-sequence processing on for standard output (automatic wrapping off).
// False when the console refuses; the game then presents in legacy mode.
bool enable_escape_output();

// Whether the output mode found at start wrapped at the end of a line.
bool output_wrapped_at_start();

// Creates the game's own screen buffer for legacy mode and makes it the active one,
// which then receives every frame. False if creation or activation failed.
bool activate_own_screen_buffer();

// Hides the cursor of the buffer frames go to (its size as found at start).
void hide_console_cursor();

// Throws away console input that arrived before the game started.
void discard_console_input();

// Registers the console control handler: Ctrl+C and Ctrl+Break set quit_requested
// (the normal exit path then saves and restores the console).
void install_control_handler();

// Makes standard output the active screen buffer again and closes the game's own, if
// one was activated.
void release_own_screen_buffer();

// Gives back the cursor, the output mode and the input mode found at start.
void restore_console_modes();

// ---------------------------------------------------------------------------------
// Output

// The console's visible window in cells: left and top of the visible rectangle (for
// the legacy presenter) and its size, not clamped.
struct ConsoleWindow {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

// False when the size can no longer be read (the console is gone).
bool read_console_window(ConsoleWindow* window);

// Writes all the bytes to the buffer frames go to. False as soon as a write fails or
// writes nothing; a count of 0 succeeds at once.
bool write_all(const uint8_t* bytes, uint32_t count);

// True once after the screen's content was lost behind the game's back (the terminal
// backend after a stop and continue); the next frame is then redrawn in full.
bool take_redraw_request();

// Legacy presentation: the grid's width x height cells as 16-colour console cells at
// (left, top) of the visible window. False if the write failed.
bool present_legacy(int32_t left, int32_t top, int32_t width, int32_t height);

// ---------------------------------------------------------------------------------
// Clock and sleep

// A monotonic counter and its ticks per second (read once; never 0).
int64_t read_counter();
int64_t counter_frequency();

void sleep_milliseconds(uint32_t milliseconds);

// ---------------------------------------------------------------------------------
// Input records, focus and key polling (added with the game update)

// ---------------------------------------------------------------------------------
// Mouse capture (added with mouse look)

// ---------------------------------------------------------------------------------
// Display mode (added with window preparation)

// ---------------------------------------------------------------------------------
// Audio device thread (added with audio output)

// ---------------------------------------------------------------------------------
// Save file paths and atomic replace
//
// The save file's operating-system side: where the file lives, reading it, and replacing
// it in one step. The bytes and the rules about them belong to save/save_file.h.
//
// Windows: "%APPDATA%\Glimmerholt\save.dat". Linux: "$XDG_DATA_HOME/Glimmerholt/save.dat",
// else "$HOME/.local/share/Glimmerholt/save.dat". The temporary file is save.tmp beside it.

enum SaveFileRead : int32_t {
    kSaveFileRead = 0,        // bytes_read holds the file's length (at most the capacity)
    kSaveFileAbsent = 1,      // neither the file nor its folder exists
    kSaveFileUnreadable = 2,  // it exists but cannot be opened or read
};

// Fills the save path and the temporary path; with create_folder also creates the save
// folder (an existing folder is fine). False when the location cannot be determined.
bool build_save_paths(bool create_folder);

// Reads up to capacity bytes of the save file at the built path in one go.
SaveFileRead read_save_file(uint8_t* destination, uint32_t capacity, uint32_t* bytes_read);

// Writes count bytes to the temporary file, flushes and closes it, then moves it over the
// save file in one step. On any failure the old file stays, the temporary file is
// removed and the result is false. Uses the paths built last.
bool replace_save_file(const uint8_t* bytes, uint32_t count);
