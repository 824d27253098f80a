#pragma once
#include "cli/DevicePort.h"
#include "firmware/PageImage.h"
#include "job/UpdateOutcome.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class CKRTX_UpdateApp;
class SerialPortList;
class SignalWatch;
class TerminalObserver;
struct Platform;

// Where one run finds its files.
struct RunFiles {
    std::string descriptionPath;   // the description file to read
    std::string programDir;        // where the firmware file it names is looked up; ends in "/" or is empty
    PageImagePlace image;
    // Said to the person before the run: the usual temporary directory could not be used, and which
    // one is used instead. Empty when the usual one is used.
    std::string tempDirNotice;
};

// The program's own directory and "Pellacore_AT.txt" in it (argv0), or with --description that file
// (any name) and its directory, or the usual file in a directory given; and the private temporary
// directory for the page image, from which the images of killed runs are removed.
RunFiles PlaceRunFiles(const std::string& descriptionPath, const char* argv0);

// A device named by its path (--device) instead of a port.
struct DeviceTarget {
    std::string path;
    DevicePathOfPort devicePathOf;   // how the port list's ports are told apart; see OfferedPortOfDevice
};

// One update from the terminal, as the window would run it: the description and firmware checked,
// the port the command line asked for (app.commandLinePort; the run ends with NoPort when it is not
// offered), else the remembered one, else the first offered; the update begun, the reset awaited on
// a 500 ms tick, the transfer. Blocks until
// the update ended, failed or was cancelled (a signal; resetTimeoutMs, when given, without a reset).
// Returns the outcome; nothing ends it without one.
//
// With device, the device at its path is updated instead, offered or not; its port is remembered
// only when it is the device of an offered COM<n>. A path that cannot be opened as a serial device
// ends the run with PortUnopenable, naming the path and the offered ports.
UpdateOutcome RunTerminalUpdate(CKRTX_UpdateApp& app, Platform& platform, const RunFiles& files,
                                TerminalObserver& observer, SignalWatch& signals,
                                std::optional<uint32_t> resetTimeoutMs,
                                const std::optional<DeviceTarget>& device = std::nullopt);

// The ports on offer, telling the person what the window would: the box when there is no list, a
// line when the list names no usable port, and why new port numbers could not be kept.
std::vector<int> OfferedPortsTold(SerialPortList& ports, TerminalObserver& observer);

// "COM1, COM3", or "none".
std::string PortNames(const std::vector<int>& ports);

// Prints on out one line per port the window would offer: "COM<n>" and what tells it apart (device
// path, USB product and serial number where known); says on err when there is no list at all.
void ListPorts(SerialPortList& ports, std::ostream& out, std::ostream& err);
