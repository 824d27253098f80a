#pragma once
#include "platform/SerialDevice.h"
#include "platform/linux/PortHolders.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <vector>

// Serial devices as POSIX terminals. Port n is the device path that devicePathOf(n) gives (the
// port list's COMn entry); an empty path means COMn is not in the list.
//
// A device is opened non-blocking and for exclusive use: TIOCEXCL refuses later opens by ordinary
// users, and flock(LOCK_EX | LOCK_NB) also stops root (for whom TIOCEXCL does not count) and other
// programs that lock their ports the same way. A program that holds the port without either (a
// terminal program or a socat that opened it first) is found before the port is taken: another
// process with the device open, seen in /proc as fuser sees it, or a live UUCP lock file in
// lockDirectories; the open is then refused with EBUSY and a reason that names the program and its
// pid. A refused open names the program the same way, and also one that holds a lock on the device
// (/proc/locks shows those of every user). The process that plays the far end of a pseudo-terminal (it holds the master) is the line
// itself, not a holder. Reads never wait; writes return once the kernel has taken every byte, or at
// the first hard error (EIO after a hang-up, ENODEV after an unplug).
//
// The terminal the program runs from (its controlling terminal, /dev/tty, the console, the terminal
// of a standard stream) is refused with EBUSY before it is opened: it is no device to update, and
// the person's terminal would get raw bytes and be left raw. A device puts back the settings the
// terminal had when it was opened as it is closed (the hang-up on the last close kept), once the
// bytes written last have left (at most half a second).
//
// Errors after the open carry the device path in their reason. A terminal that has hung up (adapter
// unplugged, far end of a pseudo-terminal closed) reads 0 bytes, fails writes and FIONREAD with EIO
// and polls readable at once for ever; every call then reports code EIO, the reason "The line hung
// up (<path>)" and the fault LineHungUp, and WaitReadable returns at once instead of
// sleeping out its time.
class LinuxSerialDriver : public SerialDriver {
public:
    // lockDirectories hold the UUCP lock files (LCK..<name>) of other programs.
    explicit LinuxSerialDriver(std::function<std::string(int port)> devicePathOf,
                               std::vector<std::string> lockDirectories = {"/var/lock/", "/run/lock/"});

    // On failure error.code is the errno, error.reason the system's text with the device path,
    // error.fault what kind of fault it was (no permission, busy, gone), for the host's hint.
    // A held port gives EBUSY and "The port is held by <program> (pid <n>) (<path>)". A
    // pseudo-terminal still marked exclusive by a run that was killed, with no program to be seen
    // holding it, gives EBUSY with a reason and fault (PortLeftMarked) that say so, not that a program holds it.
    std::unique_ptr<SerialDevice> Open(int port, SystemError& error) override;
    // The same open, lock and search for holders on a path given directly; a path that is no
    // terminal fails with ENOTTY.
    std::unique_ptr<SerialDevice> OpenPath(const std::string& path, SystemError& error) override;

private:
    // The programs that hold the device at path (device: its stat) open or locked, each once.
    std::vector<PortHolder> HoldersOf(const std::string& path, const struct stat& device) const;
    // The error of an open() refused with EBUSY: a named holder, a mark left behind, or neither.
    SystemError RefusedOpenError(const std::string& path) const;

    std::function<std::string(int port)> devicePathOf;
    std::vector<std::string> lockDirectories;
};

// Writes the settings into t as a raw 8-bit line: no CR/LF translation, no echo, no signals, no
// XON/XOFF or RTS/CTS flow control, CLOCAL | CREAD, reads that never wait (VMIN = 0, VTIME = 0);
// data bits 5 to 8 (any other count gives 8), parity (mark and space through CMSPAR) and stop bits
// as given. The speed is set when the baud rate has a B constant; returns false when it has none
// and must be set with SetLineSpeed after the terminal took t.
bool FillTermios(const LineSettings& settings, termios& t);
