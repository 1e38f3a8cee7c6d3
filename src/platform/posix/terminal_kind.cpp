/*
 * Takes a non-empty TMUX value as proof, else a terminal type beginning with "tmux".
 */
#include "platform/posix/terminal_kind.h"

#include <cstring>

bool terminal_is_tmux(const char* tmux_variable, const char* term_variable) {
    if (tmux_variable != nullptr && tmux_variable[0] != '\0') return true;
    return term_variable != nullptr && std::strncmp(term_variable, "tmux", 4) == 0;
}
