#pragma once

// Whether the game's terminal is a tmux pane, from the environment a program started in it
// sees: tmux names its server in TMUX; a program started elsewhere whose output ends up in
// tmux (a remote shell) sees only the terminal type tmux gives ("tmux-256color" and the like).
// Either argument may be null (the variable is not set).
bool terminal_is_tmux(const char* tmux_variable, const char* term_variable);
