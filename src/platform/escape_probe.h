#pragma once
// Whether a console really interprets escape sequences. Some consoles accept the escape
// output mode and still print the sequences as text (Wine's windowed console, or Wine's
// console in a terminal, which garbles what follows a 24-bit colour). The check writes a
// cursor-position sequence between two colour sequences on a screen nobody sees and reads
// where the cursor went: a console that interprets them puts it exactly there, one that
// prints them moves it along by what it printed.
#include <cstdint>

// The calls the check needs on that screen (Windows: a screen buffer of the game's own
// that is never shown, in escape output mode).
struct EscapeProbeScreen {
    bool (*move_cursor)(int32_t column, int32_t row);
    bool (*write)(const uint8_t* bytes, uint32_t count);
    bool (*read_cursor)(int32_t* column, int32_t* row);
};

enum EscapeProbeAnswer : uint8_t {
    kEscapesInterpreted = 1,
    kEscapesPrinted = 2,
    kEscapesUnknown = 3,  // a call failed: nothing was learnt
};

EscapeProbeAnswer probe_escape_interpretation(const EscapeProbeScreen& screen);

// The probe's bytes and where they put the cursor when interpreted (column 2, row 1,
// zero-based), for tests.
extern const char kEscapeProbe[];
constexpr int32_t kEscapeProbeColumn = 2;
constexpr int32_t kEscapeProbeRow = 1;

// Turning escape output on, as a table of calls so that tests can script the console.
struct EscapeOutputConsole {
    bool (*enable_escape_mode)();   // on standard output; false when the console refuses
    void (*restore_output_mode)();  // the mode found at start, on standard output
    bool (*open_probe_screen)();    // a hidden screen in escape output mode
    void (*close_probe_screen)();
    EscapeProbeScreen screen;
};

// Enables escape output and keeps it only where the console interprets the sequences;
// otherwise gives the output mode back and returns false, so that the game presents in
// legacy mode exactly as when the mode is refused. Where the check cannot be made (no
// hidden screen, a failed call), the accepted mode is trusted.
bool choose_escape_output(const EscapeOutputConsole& console);
