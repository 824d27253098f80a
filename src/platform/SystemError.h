#pragma once
#include <string>

// What kind of fault a serial port met, as far as a person can do something about it. The platform
// layer says which; each host words the hint for it (a window may name its buttons, the terminal
// program says what to do from a terminal).
enum class SystemFault {
    None,            // no fault a host has a hint for
    NoPermission,    // the user may not use the port
    PortBusy,        // another program holds the port
    PortLeftMarked,  // marked for exclusive use by a program that ended without clearing the mark
    PortGone,        // no such port or device: not plugged in, or its name changed
    PortNotListed,   // the port number is in no port list
    NotSerial,       // the path names something that is no serial port
    LineHungUp,      // the line went away while it was in use: unplugged or switched off
};

// What the machine said when an operation failed, kept apart from the message a person reads.
// reason is the system's own text (strerror and the like); fault the kind of fault a host words a
// hint for; hint what the person can do where the platform layer alone can say it (a full disk).
// They go into a message box's details, never into its text.
struct SystemError {
    int code = 0;         // errno, 0 when nothing failed
    std::string reason;   // e.g. "Permission denied (/dev/ttyUSB0)"
    std::string hint;     // e.g. "The disk is full: free some space and try again."; may be empty
    SystemFault fault = SystemFault::None;

    bool Failed() const { return code != 0; }
    // reason and hint joined for a box's details; empty when nothing failed. The host adds its hint
    // for fault.
    std::string Details() const
    {
        if (hint.empty()) return reason;
        if (reason.empty()) return hint;
        return reason + "\n\n" + hint;
    }
};

// details with the host's hint for fault after a blank line (as Details() joins them); details
// alone when the host has none.
inline std::string WithHint(const std::string& details, const std::string& hint)
{
    if (hint.empty()) return details;
    if (details.empty()) return hint;
    return details + "\n\n" + hint;
}
