#pragma once
#include "platform/SystemError.h"

#include <string>

enum class MessageIcon { None, Exclamation, Information };

// What a person is told at one moment, as a message box shows it: the text and the title exactly as
// the updater words them, an icon, and the details (the system's reason) when a system error caused
// it, with the kind of fault it was: the host that shows the message adds its own hint for that.
// A window shows it as a modal box; the terminal prints it.
struct Message {
    std::string text;
    std::string title;   // empty: the application's name
    MessageIcon icon = MessageIcon::None;
    std::string details;
    SystemFault fault = SystemFault::None;
};
