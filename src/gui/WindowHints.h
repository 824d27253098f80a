#pragma once
#include "platform/SystemError.h"

#include <string>

// What a person at the Qt window can do about a fault of the port (it may name the window's
// buttons); empty for a fault without a hint.
std::string WindowHint(SystemFault fault);
