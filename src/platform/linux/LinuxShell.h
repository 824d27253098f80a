#pragma once
#include "platform/Shell.h"

#include <string>
#include <utility>

// Opens links with the desktop's opener, `xdg-open <target>`, found on PATH. Returns as soon as the
// opener has started; a thread of its own reaps it when it ends, so no zombie stays behind. What
// the opener then does (a browser, a mail program, or its own error) is not waited for.
class LinuxShell : public Shell {
public:
    // opener is the program looked up on PATH; tests may name another.
    explicit LinuxShell(std::string opener = "xdg-open") : opener(std::move(opener)) {}
    // False when the opener could not be started (not on PATH, not executable).
    bool Open(const std::string& target) override;

private:
    std::string opener;
};
