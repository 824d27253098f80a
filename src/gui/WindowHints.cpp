/*
 * Maps a fault of the serial port to the advice the Qt window shows for it: kHints pairs each
 * fault with its text, and WindowHint searches that table in order and returns the first matching
 * text, or an empty string.
 */
#include "gui/WindowHints.h"

namespace {

// One row of the table: a fault and the advice worded for it.
struct Hint {
    SystemFault fault;
    const char* text;
};

// The faults the Linux serial layer reports, worded for the window.
constexpr Hint kHints[] = {
    {SystemFault::NoPermission,
     "Your user account may not use serial devices. Join the dialout group with\n"
     "    sudo usermod -aG dialout $USER\n"
     "then log out and log in again."},
    {SystemFault::PortBusy,
     "Another program holds the port: close any terminal program that has it open. ModemManager or "
     "brltty may also have taken it; stop them or tell them to leave this device alone."},
    {SystemFault::PortLeftMarked,
     "A program that used the port ended without releasing it (it was killed or crashed), and a "
     "pseudo-terminal keeps that mark for as long as the line exists. Restart the program that provides "
     "the line (socat, the simulator), then press Refresh Serial Ports and choose its port anew. If "
     "another user's program uses the port, ask them to close it."},
    {SystemFault::PortGone,
     "The device was unplugged or its path changed. Plug it in again, then press Refresh Serial Ports "
     "and choose its port anew."},
    {SystemFault::PortNotListed,
     "The port is in no port list. Plug the device in, then press Refresh Serial Ports and choose its "
     "port."},
    {SystemFault::NotSerial,
     "The port's path is not a serial device; correct the port list or plug the device in again, then "
     "press Refresh Serial Ports."},
    {SystemFault::LineHungUp,
     "The device was unplugged or switched off. Plug it in again (or switch it on), then start the "
     "update anew."},
};

}  // namespace

// A linear scan over the seven rows in table order, so if a fault were listed twice the first row
// would win; the text is copied into the returned string.
std::string WindowHint(SystemFault fault)
{
    for (const Hint& hint : kHints)
        if (hint.fault == fault) return hint.text;
    // Reached for any fault outside the seven rows.
    return {};
}
