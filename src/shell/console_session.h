#pragma once
#include <cstdint>

#include "core/game.h"

// Whether start_console chose escape output for the frames (false in legacy mode, where
// the backend draws the legacy cells itself).
bool frames_as_escape_text();

constexpr int kExitNormal = 0;
constexpr int kExitConsoleRequired = 2;
constexpr int kExitSaveFailed = 3;  // the save at exit failed; standard error says why

// Writes the message to standard output.
void print_message(const char* message);

// Prepares the console for the game (raw input, escape output on the alternate screen
// or the game's own buffer in legacy mode, hidden cursor, control handler). On failure
// whatever was changed has been restored and false is returned.
bool start_console(bool legacy_requested);

// Stops the other threads and gives the console back as it was found; undoes only what
// was done, so it is safe on every path after the console state was read.
void shutdown_console();

// Loads the save file into the game and opens the main menu, with "Continue" offered and
// selected only when a game was loaded.
void open_start_menu(Game& game);

// After the console is given back: when the save at exit failed, one line on standard
// error naming the file and the reason, and the exit code kExitSaveFailed.
int report_final_save(const Game& game);
