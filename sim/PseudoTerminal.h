#pragma once
#include <string>

// A pseudo-terminal pair made by this process, both sides raw 8-bit at 57600 baud. The slave is
// kept open here too, so the line stays up while the updater closes and reopens its side; closing
// the master (HangUp) hangs the line up for whoever holds the slave, as an unplugged cable would.
class PseudoTerminal {
public:
    // Throws std::system_error when the pair cannot be made.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The master descriptor, non-blocking; -1 after HangUp.
    int Master() const { return master; }
    // The path the updater opens, e.g. /dev/pts/3.
    const std::string& SlavePath() const { return slavePath; }
    // Closes both sides; reads of the updater's side then end and its writes fail.
    void HangUp();
    // Closes this process's own descriptor of the slave: the master then reports a hang-up (POLLHUP)
    // once the updater has closed its side too.
    void LetGoOfSlave();

private:
    int master = -1;
    int slave = -1;
    std::string slavePath;
};
