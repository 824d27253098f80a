#pragma once
#include <windows.h>

// The screen as the windows' logic sees it: the work area (the monitor less its task bars) of the
// monitor that holds most of a window, whose top-left corner is 0, 0 for the logic.
RECT WorkAreaOf(HWND window);

// The placement the windows' logic asks for, the same for every window: its size with the frame,
// the size of its work area, and a move to x, y within that area (its size kept).
SIZE WindowSize(HWND window);
SIZE WorkAreaSize(HWND window);
void MoveWithinWorkArea(HWND window, int x, int y);

// The dots per inch a window is drawn at: its monitor's under per-monitor awareness
// (GetDpiForWindow, where the system has it), else the screen's.
UINT WindowDpi(HWND window);
