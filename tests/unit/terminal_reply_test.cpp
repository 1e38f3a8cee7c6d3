#include <gtest/gtest.h>

#include <cstring>

#include "platform/terminal_reply.h"

namespace {

TEST(ScanTerminalReplies, ReadsTheWrapModeAndTheEndOfTheAnswers) {
    const struct {
        const char* input;
        bool device_attributes_seen;
        TerminalMode wrap;
    } cases[] = {
        {"\x1b[?7;1$y\x1b[?1;2c", true, TerminalMode::set},
        {"\x1b[?7;2$y\x1b[?62;22c", true, TerminalMode::reset},
        {"\x1b[?7;3$y\x1b[?1;2c", true, TerminalMode::set},
        {"\x1b[?7;4$y\x1b[?1;2c", true, TerminalMode::reset},
        {"\x1b[?7;0$y\x1b[?1;2c", true, TerminalMode::unknown},  // mode not recognised
        {"\x1b[?1;2c", true, TerminalMode::unknown},               // no mode reports (tmux)
        {"wasd\x1b[?7;2$y", false, TerminalMode::reset},           // keys typed before
        {"\x1b[?7;2$", false, TerminalMode::unknown},              // cut short
        {"\x1b[?25;2$y\x1b[?1;2c", true, TerminalMode::unknown},   // another mode
        {"\x1b[?7;2y\x1b[?1;2c", true, TerminalMode::unknown},     // no '$'
        {"\x1b[A\x1b[?7;1$y\x1b[?\x1b[?1;0c", true, TerminalMode::set},
        {"", false, TerminalMode::unknown},
    };
    for (const auto& c : cases) {
        TerminalReplies replies =
            scan_terminal_replies(reinterpret_cast<const uint8_t*>(c.input), static_cast<uint32_t>(std::strlen(c.input)));
        EXPECT_EQ(replies.device_attributes_seen, c.device_attributes_seen) << c.input + 1;
        EXPECT_EQ(replies.wrap, c.wrap) << c.input + 1;
    }
}

}  // namespace
