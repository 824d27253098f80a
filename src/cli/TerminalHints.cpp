/*
 * Gives a person at a terminal advice for a port fault, from the table of the system the program
 * is built for, and adds it to a message's details. TerminalHint searches that table by fault, and
 * TerminalDetails passes the hint, with the message's details, to WithHint. A fault missing from
 * the table gets an empty string.
 */
#include "cli/TerminalHints.h"

#include <iterator>

namespace {

// One fault paired with its advice; text points to a string literal that lives for the whole
// program.
struct Hint {
    SystemFault fault;
    const char* text;
};

// The faults each system's serial layer reports, worded for a terminal.
#ifdef _WIN32
constexpr Hint kHints[] = {
    {SystemFault::PortBusy,
     "Another program has the port open (a terminal program, the companion serial test program, another "
     "updater). Close it and run the update again."},
    {SystemFault::PortGone,
     "Check the cable and that the device is switched on, and that the port number is right: "
     "pellacore-update-cli --list-ports shows the COM ports there are."},
    {SystemFault::NotSerial,
     "The path names no serial port. Give a serial port such as COM5 or \\\\.\\COM5 "
     "(pellacore-update-cli --list-ports shows them)."},
    {SystemFault::LineHungUp,
     "The device was unplugged or switched off during the update. Check the cable and that the device is "
     "switched on, then run the update again."},
};
#else
// Only this table covers NoPermission, PortLeftMarked and PortNotListed; its texts name the
// dialout group and /dev paths.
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
     "the line (socat, the simulator) and give its port anew. If another user's program uses the port, "
     "ask them to close it."},
    {SystemFault::PortGone,
     "The device was unplugged or its path changed. Check the cable and that the device is switched on; "
     "pellacore-update-cli --list-ports shows the ports there are and their numbers."},
    {SystemFault::PortNotListed,
     "No device has that port number. pellacore-update-cli --list-ports shows the ports there are and "
     "their numbers; give one of them, or the device's path with --device."},
    {SystemFault::NotSerial,
     "The path is not a serial device. Give a serial device's path (/dev/ttyUSB0, /dev/serial/by-id/...) "
     "or a port number; pellacore-update-cli --list-ports shows them."},
    {SystemFault::LineHungUp,
     "The device was unplugged or switched off. Check the cable and that the device is switched on, then "
     "run the update again."},
};
#endif

}  // namespace

std::string TerminalHint(SystemFault fault)
{
    // Searches in table order, so the first entry for the fault wins; its text is copied into the
    // returned string.
    for (const Hint& hint : kHints)
        if (hint.fault == fault) return hint.text;
    // Reached when no entry matches, as for NoPermission on a Windows build; the result is then
    // empty.
    return {};
}

std::string TerminalDetails(const Message& message)
{
    // Only the fault chooses the hint; the message's text and icon play no part here.
    return WithHint(message.details, TerminalHint(message.fault));
}
