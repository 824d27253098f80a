#pragma once
#include <windows.h>

// The screen as the windows' logic sees it: the work area (the monitor less its task bars) of the
// monitor that holds most of a window, whose top-left corner is 0, 0 for the logic.
RECT WorkAreaOf(HWND window);

// The dots per inch a window is drawn at: its monitor's under per-monitor awareness
// (GetDpiForWindow, where the system has it), else the screen's.
UINT WindowDpi(HWND window);
