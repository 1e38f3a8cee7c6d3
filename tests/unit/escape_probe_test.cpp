// The check that a console really interprets escape sequences before the game chooses
// escape output, against a scripted console that interprets them, prints them, or fails.
#include "platform/escape_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

enum class Behaviour { kInterprets, kPrints, kSwallows };

// A scripted console: the output mode, the hidden screen and what it did.
struct ScriptedConsole {
    bool refuses_mode;
    bool no_probe_screen;
    bool write_fails;
    bool cursor_fails;
    Behaviour behaviour;
    bool mode_on;
    bool mode_restored;
    bool screen_open;
    int screens_opened;
    int32_t column;
    int32_t row;
    std::string written;
};
ScriptedConsole scripted;

bool enable_mode() {
    if (scripted.refuses_mode) return false;
    scripted.mode_on = true;
    return true;
}
void restore_mode() {
    scripted.mode_on = false;
    scripted.mode_restored = true;
}
bool open_screen() {
    if (scripted.no_probe_screen) return false;
    scripted.screen_open = true;
    ++scripted.screens_opened;
    return true;
}
void close_screen() { scripted.screen_open = false; }
bool move_cursor(int32_t column, int32_t row) {
    scripted.column = column;
    scripted.row = row;
    return scripted.screen_open;
}
bool write(const uint8_t* bytes, uint32_t count) {
    if (scripted.write_fails || !scripted.screen_open) return false;
    scripted.written.append(reinterpret_cast<const char*>(bytes), count);
    switch (scripted.behaviour) {
        case Behaviour::kInterprets:
            scripted.column = kEscapeProbeColumn;
            scripted.row = kEscapeProbeRow;
            break;
        case Behaviour::kPrints:
            scripted.column += static_cast<int32_t>(count);
            break;
        case Behaviour::kSwallows:  // drops the sequences without acting on them
            break;
    }
    return true;
}
bool read_cursor(int32_t* column, int32_t* row) {
    if (scripted.cursor_fails || !scripted.screen_open) return false;
    *column = scripted.column;
    *row = scripted.row;
    return true;
}

const EscapeOutputConsole kScriptedConsole = {enable_mode, restore_mode, open_screen, close_screen,
                                              {move_cursor, write, read_cursor}};

struct ProbeCase {
    const char* name;
    bool refuses_mode;
    bool no_probe_screen;
    bool write_fails;
    bool cursor_fails;
    Behaviour behaviour;
    bool escape_output;  // the answer: escape output chosen
    bool probed;         // the hidden screen was opened
};

class ChooseEscapeOutput : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ChooseEscapeOutput, KeepsEscapeOutputOnlyWhereTheConsoleInterpretsIt) {
    const ProbeCase& c = GetParam();
    scripted = {};
    scripted.refuses_mode = c.refuses_mode;
    scripted.no_probe_screen = c.no_probe_screen;
    scripted.write_fails = c.write_fails;
    scripted.cursor_fails = c.cursor_fails;
    scripted.behaviour = c.behaviour;
    EXPECT_EQ(choose_escape_output(kScriptedConsole), c.escape_output);
    // Escape mode stays on exactly when escape output was chosen: a console that prints
    // the sequences gets the mode found at start back, like one that refused it.
    EXPECT_EQ(scripted.mode_on, c.escape_output);
    EXPECT_EQ(scripted.mode_restored, !c.escape_output && !c.refuses_mode);
    EXPECT_EQ(scripted.screens_opened, c.probed ? 1 : 0);
    EXPECT_FALSE(scripted.screen_open) << "the hidden screen is closed again";
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, ChooseEscapeOutput,
    ::testing::Values(ProbeCase{"interprets", false, false, false, false, Behaviour::kInterprets, true, true},
                      ProbeCase{"prints", false, false, false, false, Behaviour::kPrints, false, true},
                      ProbeCase{"swallows", false, false, false, false, Behaviour::kSwallows, false, true},
                      ProbeCase{"refuses", true, false, false, false, Behaviour::kInterprets, false, false},
                      ProbeCase{"no_hidden_screen", false, true, false, false, Behaviour::kPrints, true, false},
                      ProbeCase{"write_fails", false, false, true, false, Behaviour::kPrints, true, true},
                      ProbeCase{"cursor_unreadable", false, false, false, true, Behaviour::kPrints, true, true}),
    [](const ::testing::TestParamInfo<ProbeCase>& param_info) { return std::string(param_info.param.name); });

TEST(EscapeProbe, WritesOneCursorMoveBetweenColoursFromTheCorner) {
    scripted = {};
    scripted.screen_open = true;
    scripted.behaviour = Behaviour::kInterprets;
    scripted.column = 17;
    scripted.row = 4;
    EXPECT_EQ(probe_escape_interpretation(kScriptedConsole.screen), kEscapesInterpreted);
    EXPECT_EQ(scripted.written, "\x1b[38;2;1;2;3m\x1b[2;3H\x1b[0m");
    // A printing console starting from the corner ends on row 0, never on the probe's cell.
    scripted = {};
    scripted.screen_open = true;
    scripted.behaviour = Behaviour::kPrints;
    EXPECT_EQ(probe_escape_interpretation(kScriptedConsole.screen), kEscapesPrinted);
    EXPECT_EQ(scripted.column, static_cast<int32_t>(std::strlen(kEscapeProbe)));
}

}  // namespace
