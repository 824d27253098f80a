#pragma once
// A private X server for one test program: Xvfb on a display it picks itself, ended when destroyed.
#include "tests/support/AnnouncingChild.h"

#include <string>

class XvfbServer {
public:
    // Starts Xvfb and waits (at most kStartTimeoutMs) until it reports its display number, which it
    // writes to kDisplayFd once it accepts connections. Started() is false when it could not be
    // started or did not report in time.
    XvfbServer()
        : server({"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-nolisten", "tcp", "-noreset", "-screen", "0",
                  "1280x1024x24"},
                 kDisplayFd, kStartTimeoutMs, true)
    {
        if (server.Announcement() && !server.Announcement()->empty()) display = ":" + *server.Announcement();
    }

    bool Started() const { return !display.empty(); }
    // ":<n>", empty when not started.
    const std::string& Display() const { return display; }

    static constexpr int kStartTimeoutMs = 10000;
    static constexpr int kDisplayFd = 9;

private:
    AnnouncingChild server;
    std::string display;
};
