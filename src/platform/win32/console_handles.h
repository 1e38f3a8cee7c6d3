#pragma once
// Inside the Windows backend only: the console handles and window helpers that more than
// one of its files needs.
#include <windows.h>

// Where frames are written: standard output, or the game's own buffer in legacy mode.
HANDLE active_console_output();
HANDLE console_input_handle();

// Whether the window's class name is exactly the given ASCII name.
bool window_class_is(HWND window, const char* name);
