#pragma once
#include <cstdint>

#include "core/game.h"

// What the start-up did to the console, so that shutdown undoes exactly that. Process
// lifetime; written by the main thread during start-up and shutdown only.
struct ConsoleSession {
    bool vt_output;          // frames are escape sequences; false in legacy mode
    bool alt_screen_active;  // the alternate-screen start sequence has been sent
    bool console_changed;    // modes were changed and must be restored
};
extern ConsoleSession console_session;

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
