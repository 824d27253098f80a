/*
 * Measures the work area and frame size that the window logic places windows by, and finds a
 * window's DPI; the work area and DPI lookups fall back to system-wide values when the per-monitor
 * query fails or is unavailable.
 */
#include "win32/ScreenArea.h"

RECT WorkAreaOf(HWND window)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcWork;
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

SIZE WindowSize(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

SIZE WorkAreaSize(HWND window)
{
    const RECT area = WorkAreaOf(window);
    return {area.right - area.left, area.bottom - area.top};
}

void MoveWithinWorkArea(HWND window, int x, int y)
{
    // The logic's x, y are offsets from the area's top-left corner: on a monitor whose work area
    // starts at 1920, 0, an x of 100 lands at 2020.
    const RECT area = WorkAreaOf(window);
    const SIZE size = WindowSize(window);
    ::MoveWindow(window, area.left + x, area.top + y, size.cx, size.cy, TRUE);
}

UINT WindowDpi(HWND window)
{
    // Looked up rather than imported, so the program still starts on systems older than the call.
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window) {
        // A zero result falls through to the screen's LOGPIXELSY, and a non-positive value from
        // that gives 96.
        if (const UINT dpi = getDpiForWindow(window)) return dpi;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}
