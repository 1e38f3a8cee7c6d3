#pragma once
// Inside the Windows backend only: the console handles that more than one of its files
// needs.
#include <windows.h>

// Where frames are written: standard output, or the game's own buffer in legacy mode.
HANDLE active_console_output();
HANDLE console_input_handle();
