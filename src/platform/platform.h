#pragma once
#include <cstdint>

struct CellGrid;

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

// The word that follows the option on the command line, as UTF-8 text with its NUL (a
// word in double quotes may hold spaces on Windows). False when the option is absent,
// nothing follows it, or the word does not fit the capacity.
bool option_value(const char* name, char* value, uint32_t capacity);

// Ends the process with the exit code; nothing after it runs.
[[noreturn]] void end_process(int exit_code);

// Writes the bytes to standard output as it is at this moment (redirected or not),
// repeating partial writes; stops silently at the first failed or empty write.
void write_standard_output(const uint8_t* bytes, uint32_t count);

// The same for standard error, followed by the platform's line end.
void write_standard_error_line(const uint8_t* bytes, uint32_t count);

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
// False when the console refuses, or accepts but prints the sequences instead of
// interpreting them (the mode found at start is then given back); the game then
// presents in legacy mode.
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

// Registers the console control handler: Ctrl+C and Ctrl+Break set quit_requested (the
// normal exit path then saves and restores the console); closing the console window,
// log-off and shut-down do too, free the cursor, and hold the process until the exit path
// has announced that it is done (platform/console_control.h), within a bounded wait.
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

// True when the terminal answered at start-up that it can hold a frame's output back
// until the frame is complete (mode 2026): frames are then wrapped in its begin and end
// marks. False where it was not asked or did not answer.
bool synchronized_output_supported();

// True in a tmux pane, where frames are sent in the shape tmux takes in fewest steps
// (encode_tmux_frame_output: wrapping on while a frame is drawn, short moves as control
// characters). False elsewhere, where it gains nothing.
bool frames_drawn_for_tmux();

// Holds the console's control signals back from the calling thread (true) or lets them
// through again (false); a thread started in between keeps them held for good, so that
// their handlers run on the main thread. Nothing to do where there are no signals.
void hold_control_signals(bool held);

// True once after the screen's content was lost behind the game's back (the terminal
// backend after a stop and continue); the next frame is then redrawn in full.
bool take_redraw_request();

// Legacy presentation: the grid's width x height cells as 16-colour console cells at
// (left, top) of the visible window. False if the write failed.
bool present_legacy(const CellGrid& grid, int32_t left, int32_t top, int32_t width, int32_t height);

// ---------------------------------------------------------------------------------
// Clock and sleep

// A monotonic counter and its ticks per second (read once; never 0).
int64_t read_counter();
int64_t counter_frequency();

void sleep_milliseconds(uint32_t milliseconds);

// ---------------------------------------------------------------------------------
// Input records, focus, key polling, click hook and mouse capture

// A top-level window of the desktop (HWND on Windows; the terminal on POSIX). Null
// means none. Only compared and handed back, never dereferenced by the core.
using WindowHandle = void*;

enum InputRecordKind : uint8_t {
    kInputKey = 1,
    kInputMouse = 2,
    kInputFocus = 3,
    kInputOther = 4,  // menu, buffer-size and other records the game ignores
};

constexpr uint32_t kMouseLeftButton = 1;  // FROM_LEFT_1ST_BUTTON_PRESSED in button_state
constexpr uint32_t kMouseMoved = 1;       // event_flags
constexpr uint32_t kMouseDoubleClick = 2;
constexpr uint32_t kMouseWheeled = 4;

// One console input record in the game's terms.
struct InputRecord {
    uint8_t kind;          // InputRecordKind
    uint8_t key_down;      // key: 1 pressed (or auto-repeated), 0 released
    uint8_t focus_gained;  // focus: 1 gained, 0 lost
    // key: 1 = a keystroke of its own that counts as a press even while the key reads held
    // (a terminal without key releases sends one per tap and per auto-repeat); 0 on Windows
    uint8_t counts_as_press;
    uint16_t key_code;  // key: virtual-key code
    uint16_t reserved2;
    uint32_t button_state;  // mouse: button bits, kMouseLeftButton for the primary one
    uint32_t event_flags;   // mouse: 0 press or release, kMouseMoved, kMouseDoubleClick, kMouseWheeled
};
static_assert(sizeof(InputRecord) == 16);

// The operating system's side of input as a table of calls, so that tests can put a
// scripted platform in its place; the game update reaches the system only through
// `input_system` (src/platform/input_focus.h). All calls are main-thread only; the
// capture calls expect `capture_lock` held.
struct InputSystem {
    // How many console input records wait (GetNumberOfConsoleInputEvents).
    bool (*count_input_records)(uint32_t* count);
    // Reads up to capacity records (ReadConsoleInputW); false on failure.
    bool (*read_input_records)(InputRecord* records, uint32_t capacity, uint32_t* count);
    WindowHandle (*foreground_window)();
    // The foreground window if it is the game's own window, else null.
    WindowHandle (*find_game_window)();
    // The key is down now (GetAsyncKeyState's high bit).
    bool (*key_down)(uint32_t code);
    // Clips, centres and hides the cursor on the window; true only if all of it held.
    bool (*engage_capture)(WindowHandle window);
    // Undoes the capture (also when nothing is engaged) and stops its thread.
    void (*release_capture)();
    // Validates and recentres the capture; true with the cursor's offset from the
    // centre in screen pixels. Releases the capture when it no longer holds.
    bool (*track_capture)(int32_t* dx, int32_t* dy);
    // The captured window while the capture is engaged, else null.
    WindowHandle (*captured_window)();
};

// The backend's table.
const InputSystem& system_input();

// Asks the console for the input reports the game reads, after the screen is set up:
// in a terminal focus reports, SGR mouse reports and kitty keys (with the queries that
// detect them); nothing on Windows, whose console input mode already has them.
void start_input_reports();
// Switches them off again, before the console is restored.
void stop_input_reports();

// Starts the low-level mouse hook thread and waits for it at most 500 ms; without it
// clicks come from console mouse records only. Nothing is reported.
void start_click_hook();
// Ends the hook thread (waits at most 1000 ms, never kills it).
void stop_click_hook();

// ---------------------------------------------------------------------------------
// Processors, for the render workers

// Logical processors this process may run on; at least 1.
int processor_count();

// The number in the environment variable GLIMMERHOLT_RENDER_THREADS when it is a whole
// decimal number from 1 to 1024, else 0 (unset or unusable: the caller decides).
int render_threads_requested();

// ---------------------------------------------------------------------------------
// Display mode
//
// The window calls that fullscreen switching needs, as a table like InputSystem, so that
// the decisions (src/platform/display_mode.h) are portable and tests can script them. The
// foreground window, the game's window and the key state come from InputSystem.
// Windows: user32 and the console of kernel32. A terminal: window-manipulation sequences;
// the terminal counts as a classic console host whose display mode is its fullscreen
// mode, and it has no placement, no styles and no synthesised keys.

struct WindowRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A window's placement (WINDOWPLACEMENT without its length field).
struct WindowPlacement {
    uint32_t flags;
    uint32_t show_command;  // kShowMaximized when the window was maximised
    int32_t min_x;
    int32_t min_y;
    int32_t max_x;
    int32_t max_y;
    WindowRect normal;
};
static_assert(sizeof(WindowPlacement) == 40);

enum ShowCommand : uint32_t {
    kShowRestore = 9,    // SW_RESTORE
    kShowMaximized = 3,  // SW_SHOWMAXIMIZED
};

enum WindowHost : uint8_t {
    kHostOther = 0,
    kHostClassicConsole = 1,  // the classic console host's window class: display mode, Alt+Enter
    kHostTerminalWindow = 2,  // the Windows Terminal window class: F11
};

// One synthesised keyboard event.
struct SyntheticKey {
    uint16_t code;  // virtual-key code
    uint16_t up;    // 1: release
};

struct WindowSystem {
    int64_t (*now_milliseconds)();
    void (*sleep_milliseconds)(uint32_t milliseconds);
    void (*request_dpi_awareness)();
    WindowHandle (*console_window)();                 // GetConsoleWindow
    WindowHandle (*root_owner)(WindowHandle window);  // GetAncestor with GA_ROOTOWNER
    WindowHost (*host_of)(WindowHandle window);       // by the window's class name
    bool (*is_visible)(WindowHandle window);
    bool (*is_minimized)(WindowHandle window);
    uint32_t (*owner_thread)(WindowHandle window);  // 0 when the window is gone
    bool (*read_styles)(WindowHandle window, uint32_t* style, uint32_t* extended_style);
    bool (*write_style)(WindowHandle window, uint32_t style);
    bool (*write_extended_style)(WindowHandle window, uint32_t extended_style);
    bool (*window_rect)(WindowHandle window, WindowRect* rect);
    bool (*monitor_rect)(WindowHandle window, WindowRect* rect);  // the nearest monitor
    bool (*client_rect)(WindowHandle window, WindowRect* rect);
    bool (*show)(WindowHandle window, ShowCommand command);
    bool (*read_placement)(WindowHandle window, WindowPlacement* placement);
    bool (*write_placement)(WindowHandle window, const WindowPlacement& placement);
    // Moves and sizes the window onto the rectangle, shown, frame recomputed, not activated.
    bool (*move_onto)(WindowHandle window, const WindowRect& rect);
    // Lets the frame be recomputed after a style change, keeping size, place and order.
    bool (*refresh_frame)(WindowHandle window);
    // The console host's own display mode (SetConsoleDisplayMode on the active output).
    bool (*set_host_display_mode)(bool fullscreen);
    bool (*bring_to_front)(WindowHandle window);
    // SendInput: how many of the events were inserted.
    uint32_t (*send_keys)(const SyntheticKey* keys, uint32_t count);
    // The last focus record waiting in the console input reports focus lost (peeked).
    bool (*focus_lost_pending)();
    void (*discard_input)();
};

// The backend's table.
const WindowSystem& system_windows();

// ---------------------------------------------------------------------------------
// Audio device thread (added with audio output)

// Starts the thread that owns the default audio device, keeps three buffers of
// render_audio's output queued on it and refills each as soon as it has played. Does
// nothing if the thread exists already. When the thread cannot be created no audio runs;
// when the device cannot be opened (missing or busy) the thread ends at once and the game
// stays silent. Raised sound events reach the thread from here on.
void start_audio();

// Asks the audio thread to stop, wakes it and waits for it for at most
// kAudioStopDeadlineMs, then releases its handles. A thread held up longer by the device
// (one that stopped taking data, a driver that hangs) is left behind: the exit goes on
// without it, and no audio starts again while it lives. Does nothing when no thread was
// started.
constexpr int kAudioStopDeadlineMs = 500;
void stop_audio();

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
// removed and the result is false. Uses the paths built last. Whatever is found under the
// temporary name (a link, a FIFO, a left-over folder) is taken away first, never written
// through: the temporary file is always one the save created itself.
bool replace_save_file(const uint8_t* bytes, uint32_t count);

// Keeps the save file, when it is a regular file, under the first free name
// "save.unreadable-N.dat" beside it (N = 1, 2, ...), never replacing a file there, and
// copies that name (without folder) into kept_name. Nothing to keep (no file, or not a
// regular file) is success with an empty name. Uses the paths built last.
bool keep_save_file_aside(char* kept_name, uint32_t capacity);

// The name keep_save_file_aside would choose now for the save file, copied into
// kept_name; false (and an empty name) when there is nothing to keep or no free name.
// Changes nothing on disk. Uses the paths built last.
bool free_kept_save_name(char* kept_name, uint32_t capacity);

// Most bytes, the NUL included, of save_error_text and save_path_text in every backend.
constexpr uint32_t kSaveTextCapacity = 4096;

// Why the latest failed save call above failed, as text ("creating save.tmp: Permission
// denied"); the path itself is not in it.
const char* save_error_text();

// The save file's path as UTF-8 text; empty until build_save_paths succeeded.
const char* save_path_text();

// ---------------------------------------------------------------------------------
// Journal files (recording, replay and timedemo), paths as UTF-8 text

// Creates the file for a recording, replacing one of that name. False when it cannot be
// created; journal_error_text() says why.
bool create_journal_file(const char* path);
// Appends all the bytes; false (with the reason kept) when the write fails or the disk is full.
bool append_journal_file(const uint8_t* bytes, uint32_t count);
// Flushes and closes the file; false when that failed.
bool close_journal_file();

enum JournalFileRead : int32_t {
    kJournalFileRead = 0,
    kJournalFileTooLong = 1,     // larger than the capacity
    kJournalFileUnreadable = 2,  // missing, not a regular file, or a read failed
};
// Reads the whole file (a regular file only) in one go.
JournalFileRead read_journal_file(const char* path, uint8_t* destination, uint32_t capacity, uint32_t* bytes_read);

// Why the latest failed journal file call failed ("Permission denied").
const char* journal_error_text();
