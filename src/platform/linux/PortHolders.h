#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// Other programs that use a serial device, as far as this user may see them. A program that opens
// a port without any lock (a terminal program, a socat) is refused by neither flock nor, when it
// came first, the terminal's exclusive mark; it is found by what it has open, as fuser finds it.
struct PortHolder {
    pid_t pid = 0;
    std::string program;    // /proc/<pid>/comm, or the whole name where comm cuts it; empty when unknown
    std::string lockFile;   // the UUCP lock file that names it; empty when found by what it has open
};

// Processes other than this one that have the character device `device` (an st_rdev) open, from
// the links in /proc/<pid>/fd that this user may read (processes of other users are hidden unless
// this is root). The device end of a pseudo-terminal is not counted: a process that holds the
// master of the pseudo-terminal whose slave is device plays the far end of the line (a simulated
// device, socat making a link) and often keeps the slave open too, to keep the line up.
std::vector<PortHolder> FindProcessesHolding(dev_t device);

// Processes other than this one that hold a lock (flock, fcntl or open file description lock) on
// the file (fileSystem, inode) or wait for one, from /proc/locks. Unlike /proc/<pid>/fd, it lists
// the locks of every user's processes, so another user's updater holding the port is found too.
std::vector<PortHolder> FindLockingProcesses(dev_t fileSystem, ino_t inode);

// Live processes named by UUCP lock files of devicePath: LCK..<name> in each of lockDirectories,
// where name is the last component of devicePath or of the device it leads to (as minicom and
// picocom name it), or that device's path under /dev with "/" as "_". The pid inside is ASCII (ten
// digits and a newline) or a binary int. A lock whose process has ended, or that names this
// process, is not counted.
std::vector<PortHolder> FindUucpLockOwners(const std::string& devicePath,
                                           const std::vector<std::string>& lockDirectories);

// "socat (pid 4242)", "minicom (pid 17, lock file /run/lock/LCK..ttyUSB0)", several joined with
// ", " and " and ".
std::string DescribeHolders(const std::vector<PortHolder>& holders);

// Whether device (an st_rdev) is the slave of a pseudo-terminal (/dev/pts/<n>).
bool IsPseudoTerminalSlave(dev_t device);
