/*
 * Turns a serial-port fault into advice text for the update window by a linear search of a fixed
 * table.
 */
#include "win32/WindowHints.h"

namespace {

// One table row: a fault and its static text, which stays valid for the whole program.
struct Hint {
    SystemFault fault;
    const char* text;
};

// The faults the Windows serial layer reports, worded for the window.
constexpr Hint kHints[] = {
    {SystemFault::PortBusy,
     "Another program has the port open (a terminal program, the companion serial test program, another "
     "updater). Close it and try again."},
    {SystemFault::PortGone,
     "Check that the device is plugged in and switched on, then press Refresh Serial Ports."},
    {SystemFault::NotSerial,
     "The port names no serial device. Check the device, then press Refresh Serial Ports and choose its "
     "port."},
    {SystemFault::LineHungUp,
     "The device was unplugged or switched off during the update. Connect it again and start the update "
     "once more."},
};

}  // namespace

std::string WindowHint(SystemFault fault)
{
    for (const Hint& hint : kHints)
        if (hint.fault == fault) return hint.text;
    // A fault that has no row in the table yields an empty string.
    return {};
}
