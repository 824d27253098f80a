// Port hand-off with the companion serial test program: notices posted to its windows, never awaited.
#include "serial/PortHandoff.h"

#include "platform/TextCompare.h"

#include <string_view>

namespace {
constexpr std::string_view kCompanionTitles[] = {
    "Tolvenmark Quorvane",
    "Tolvenmark Serial Test Program",
};


// Calls act on every visible companion window, topmost first; every one is told, not only the first.
template <typename Act>
void ForEachCompanionWindow(WindowSystem& windows, Act act)
{
    for (WindowHandle window : windows.TopLevelWindows()) {
        // The list is a snapshot: a window may have gone since.
        if (!windows.IsWindow(window) || !windows.IsWindowVisible(window)) continue;
        if (IsCompanionTitle(windows.WindowTitle(window, kCompanionTitleCapacity))) act(window);
    }
}
}  // namespace

bool IsCompanionTitle(const std::string& title)
{
    if (title.empty()) return false;
    for (std::string_view companion : kCompanionTitles) {
        if (BeginsWithIgnoringCase(title, companion)) return true;
    }
    return false;
}

void PortHandoff::RequestPortRelease(int port)
{
    ForEachCompanionWindow(windows, [&](WindowHandle window) {
        windows.Post(window, Handoff::WM_PORT_HANDOFF, Handoff::HANDOFF_RELEASE, port);
        releasedPort = port;
    });
    if (releasedPort != -1) clock.Sleep(kPortReleaseWaitMs);
}

void PortHandoff::ReturnReleasedPort()
{
    if (releasedPort == -1) return;
    const int port = releasedPort;
    ForEachCompanionWindow(windows, [&](WindowHandle window) {
        windows.Post(window, Handoff::WM_PORT_HANDOFF, Handoff::HANDOFF_RETURN, port);
    });
    releasedPort = -1;
}
