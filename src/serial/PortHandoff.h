#pragma once
#include "platform/TickClock.h"
#include "platform/WindowSystem.h"

#include <cstdint>
#include <string>

// The notices posted to the companion serial test program's windows. (In a namespace: <windows.h>
// defines WM_APP as a macro.)
namespace Handoff {
constexpr uint32_t kAppMessageBase = 0x8000;                  // the first message of applications
constexpr uint32_t WM_PORT_HANDOFF = kAppMessageBase + 0x65;  // 0x8065; wParam a notice, lParam the port n of COMn
constexpr uint64_t HANDOFF_RELEASE = 1001;   // close COMn now; the update opens it in about a second
constexpr uint64_t HANDOFF_RETURN = 1002;    // the update is done with COMn; it may be opened again
}  // namespace Handoff

// How long the update gives a companion to close the port after asking it to.
constexpr uint32_t kPortReleaseWaitMs = 1000;

// Titles are read into room for this many characters, the terminator included.
constexpr int kCompanionTitleCapacity = 100;

// True when a window titled title belongs to the companion: the title begins with one of the
// companion's titles, letter case aside, over that companion title's whole length.
bool IsCompanionTitle(const std::string& title);

// The hand-off of one port with the companion program: notices posted to every visible companion
// window, never awaited, and the port released to this program until it is returned.
class PortHandoff {
public:
    PortHandoff(WindowSystem& windows, TickClock& clock) : windows(windows), clock(clock) {}

    // Asks every companion window to release port; when one was asked (now or earlier, and not yet
    // returned), blocks the thread kPortReleaseWaitMs so it can close the port.
    void RequestPortRelease(int port);
    // Tells every companion window that the released port may be taken back; nothing when no port
    // is released.
    void ReturnReleasedPort();
    // The port released to this program and not yet returned; -1 when none.
    int32_t ReleasedPort() const { return releasedPort; }

private:
    WindowSystem& windows;
    TickClock& clock;
    int32_t releasedPort = -1;
};
