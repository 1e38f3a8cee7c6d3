// Telling a tmux pane from the environment exists only in the POSIX build.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include "platform/posix/terminal_kind.h"

TEST(TerminalKind, TmuxIsKnownByItsServerVariableOrItsTerminalType) {
    const struct {
        const char* tmux;
        const char* term;
        bool is_tmux;
    } cases[] = {
        {"/tmp/tmux-0/default,1234,0", "screen", true},  // tmux's default terminal type
        {"/tmp/tmux-0/default,1234,0", nullptr, true},
        {nullptr, "tmux-256color", true},  // a remote shell inside tmux
        {"", "tmux", true},
        {nullptr, "xterm-256color", false},
        {"", "xterm", false},  // set but empty: not a tmux server
        {nullptr, "screen-256color", false},  // GNU screen as well as tmux: not told apart
        {nullptr, nullptr, false},
        {nullptr, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminal_is_tmux(c.tmux, c.term), c.is_tmux)
            << "TMUX " << (c.tmux ? c.tmux : "(unset)") << " TERM " << (c.term ? c.term : "(unset)");
    }
}
#endif
