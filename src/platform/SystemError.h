#pragma once
#include <string>

// What the machine said when an operation failed, kept apart from the message a person reads.
// reason is the system's own text (strerror and the like); hint is what the person can do about it.
// Both go into a message box's details, never into its text.
struct SystemError {
    int code = 0;         // errno, 0 when nothing failed
    std::string reason;   // e.g. "Permission denied (/dev/ttyUSB0)"
    std::string hint;     // e.g. how to join the dialout group; may be empty

    bool Failed() const { return code != 0; }
    // reason and hint joined for a box's details; empty when nothing failed.
    std::string Details() const
    {
        if (hint.empty()) return reason;
        if (reason.empty()) return hint;
        return reason + "\n\n" + hint;
    }
};
