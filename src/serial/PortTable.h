#pragma once
#include "platform/SerialPortList.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The installed serial ports as this program offers them: only names COM1 to COM100 (letter case
// aside), in ascending order. The window has kOfferedPortSlots port choices and offers the lowest
// ports that fit; a host without choices of its own offers every one.
constexpr int kFirstPortNumber = 1;
constexpr int kLastPortNumber = 100;
constexpr int kOfferedPortSlots = 22;
// Buffer sizes of one value of the system's list, terminator included.
constexpr size_t kPortValueNameCapacity = 501;
constexpr size_t kPortValueDataCapacity = 51;

constexpr const char* kNoSerialPortsText = "There are no serial ports installed on this computer.     ";

using PortPresence = std::array<int32_t, kLastPortNumber>;          // entry n-1: COMn is installed
using OfferedPorts = std::array<int32_t, kOfferedPortSlots>;        // port per slot, -1 = empty

// "COM" followed by the number.
std::string PortName(int port);
// The port number a value of the list names ("COM3", "com4"): 1..100, or 0 for any other data
// (other names, numbers above 100, leading zeros, trailing blanks).
int PortNumberOf(const std::string& data);
// The lowest-numbered present ports in ascending order, -1 in the slots after them.
OfferedPorts OfferPorts(const PortPresence& present);

// Reads the whole list (open, every value up to the first that cannot be read, close) for a host
// without port choices of its own: every installed port of COM1 to COM100, in ascending order, not
// only those the window's choices hold. Nothing when the system has no list at all.
std::optional<std::vector<int>> ReadOfferedPorts(SerialPortList& list);

// What a person reads when the list could not record the numbers it gave new ports
// (SerialPortList::WriteProblem); empty when there was no problem.
std::string PortListProblemText(const std::string& writeProblem);

// The port an update uses when no choice was made by hand: preferred when it is offered, else the
// first offered; -1 when nothing is offered.
int ChoosePort(const std::vector<int>& offered, int preferred);
