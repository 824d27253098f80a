#pragma once
#include <cstdint>
#include <string>
#include <vector>

using WindowHandle = uint64_t;

// The desktop's top-level windows of other programs and posted messages to them. (No member is
// named after a Win32 call that <windows.h> turns into a macro.)
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Top-level windows in stacking order, topmost first; empty without a display.
    virtual std::vector<WindowHandle> TopLevelWindows() = 0;
    virtual bool IsWindow(WindowHandle window) = 0;
    virtual bool IsWindowVisible(WindowHandle window) = 0;
    // The title, cut to maxCount - 1 characters (maxCount counts a terminator, as the caller's
    // buffer would); empty when there is none.
    virtual std::string WindowTitle(WindowHandle window, int maxCount) = 0;
    // Posts a message and returns at once; false when it could not be posted.
    virtual bool Post(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) = 0;
};
