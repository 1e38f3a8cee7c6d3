/*
 * Finds out whether a console acts on escape sequences by writing some and looking where the
 * cursor ends up. Only a cursor in the wrong place rules them out; a failed probe does not.
 */
#include "platform/escape_probe.h"

#include <cstring>

// A 24-bit foreground, the cursor to row 2, column 3, attributes reset: nothing printed.
const char kEscapeProbe[] = "\x1b[38;2;1;2;3m\x1b[2;3H\x1b[0m";

EscapeProbeAnswer probe_escape_interpretation(const EscapeProbeScreen& screen) {
    // A known start makes the final position depend on the probe alone.
    if (!screen.move_cursor(0, 0)) return kEscapesUnknown;
    if (!screen.write(reinterpret_cast<const uint8_t*>(kEscapeProbe),
                      static_cast<uint32_t>(std::strlen(kEscapeProbe)))) {
        return kEscapesUnknown;
    }
    int32_t column = -1;
    int32_t row = -1;
    if (!screen.read_cursor(&column, &row)) return kEscapesUnknown;
    return column == kEscapeProbeColumn && row == kEscapeProbeRow ? kEscapesInterpreted : kEscapesPrinted;
}

bool choose_escape_output(const EscapeOutputConsole& console) {
    if (!console.enable_escape_mode()) return false;
    // Without a probe screen the mode stays enabled, untested.
    if (!console.open_probe_screen()) return true;
    EscapeProbeAnswer answer = probe_escape_interpretation(console.screen);
    console.close_probe_screen();
    if (answer != kEscapesPrinted) return true;
    console.restore_output_mode();
    return false;
}
