#pragma once
#include <cstdint>
#include <string>

// The notices posted to the companion serial test program's windows.
constexpr uint32_t WM_APP = 0x8000;
constexpr uint32_t WM_PORT_HANDOFF = WM_APP + 0x65;   // 0x8065; wParam a notice, lParam the port n of COMn
constexpr uint64_t HANDOFF_RELEASE = 1001;            // close COMn now; the update opens it in about a second
constexpr uint64_t HANDOFF_RETURN = 1002;             // the update is done with COMn; it may be opened again

// How long the update gives a companion to close the port after asking it to.
constexpr uint32_t kPortReleaseWaitMs = 1000;

// Titles are read into room for this many characters, the terminator included.
constexpr int kCompanionTitleCapacity = 100;

// True when a window titled title belongs to the companion: the title begins with one of the
// companion's titles, letter case aside, over that companion title's whole length.
bool IsCompanionTitle(const std::string& title);
