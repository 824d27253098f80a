#pragma once
#include "platform/Shell.h"

// ShellExecuteW "open": the user's mail program or browser, as the system chooses.
class WindowsShell : public Shell {
public:
    bool Open(const std::string& target) override;
};
