#pragma once
#include "ui/DialogHost.h"

// Shows the busy cursor from construction to destruction, so every way out of a long operation
// restores the normal cursor.
class WaitCursor {
public:
    explicit WaitCursor(DialogHost& host) : host(host) { host.BeginWaitCursor(); }
    ~WaitCursor() { host.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    DialogHost& host;
};
