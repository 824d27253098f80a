#pragma once
#include "app/Message.h"

#include <windows.h>

#include <string>

// Shows a modal box owned by owner with the message's text, title and icon and an OK button. With
// details it is a task dialog whose text is the message's text alone and whose expandable details
// ("Show Details...") hold them, as the Qt window's box has them; without, it is a plain message box.
// Where the system has no task dialogs, the details follow the text after a blank line.
void ShowMessageBoxOn(HWND owner, const Message& message, const std::string& details);
