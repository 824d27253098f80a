/*
 * Maps the WindowSystem calls onto Win32 window functions. A WindowHandle is turned back into an
 * HWND by its integer value, and top-level windows are gathered by EnumWindows through a callback
 * that appends each HWND to the vector passed in its LPARAM.
 */
#include "platform/windows/Win32WindowSystem.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

namespace {
HWND ToHwnd(WindowHandle window)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

// Called once per top-level window; returning TRUE keeps the enumeration going, so every window is
// collected.
BOOL CALLBACK AddWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(reinterpret_cast<uintptr_t>(window));
    return TRUE;
}
}  // namespace

std::vector<WindowHandle> Win32WindowSystem::TopLevelWindows()
{
    std::vector<WindowHandle> windows;
    EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool Win32WindowSystem::IsWindow(WindowHandle window)
{
    return ::IsWindow(ToHwnd(window)) != 0;
}

bool Win32WindowSystem::IsWindowVisible(WindowHandle window)
{
    return ::IsWindowVisible(ToHwnd(window)) != 0;
}

std::string Win32WindowSystem::WindowTitle(WindowHandle window, int maxCount)
{
    if (maxCount <= 1) return {};
    std::wstring title(static_cast<size_t>(maxCount), L'\0');
    const int length = GetWindowTextW(ToHwnd(window), title.data(), maxCount);
    // GetWindowTextW returns the characters copied without the terminator, at most maxCount - 1;
    // zero leaves an empty title.
    title.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return Utf8FromWide(title);
}

bool Win32WindowSystem::Post(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return PostMessageW(ToHwnd(window), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != 0;
}
