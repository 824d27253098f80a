#pragma once
#include "app/Message.h"
#include "platform/SystemError.h"

#include <string>

// What a person at a terminal can do about a fault of the port, in this system's words: check the
// cable, list the ports with --list-ports, give the right port; empty for a fault without a hint.
std::string TerminalHint(SystemFault fault);

// The message's details as the terminal prints them: the system's reason, then the hint for its
// fault after a blank line.
std::string TerminalDetails(const Message& message);
