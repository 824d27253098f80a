#pragma once
#include "platform/WindowSystem.h"

// The desktop's top-level windows: EnumWindows (which gives them in z-order, topmost first),
// IsWindowVisible, GetWindowTextW and PostMessageW. A WindowHandle holds the HWND's value.
class Win32WindowSystem : public WindowSystem {
public:
    std::vector<WindowHandle> TopLevelWindows() override;
    bool IsWindow(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) override;
    std::string WindowTitle(WindowHandle window, int maxCount) override;
    bool Post(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) override;
};
