#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A device the command line names: a port (-C<n>, /C<n>, --port) or a path (--device).
struct DeviceRequest {
    int port = -1;            // 1..100; -1 for a path
    std::string devicePath;   // the path given; empty for a port
    bool operator==(const DeviceRequest&) const = default;
};

// The command line of pellacore-update-cli.
struct CliOptions {
    bool help = false;
    bool version = false;
    bool listPorts = false;
    // -q, --quiet: only the final result and failures are printed.
    bool quiet = false;
    // Milliseconds to wait for the reset once armed; nothing = as long as the window would (forever).
    std::optional<uint32_t> resetTimeoutMs;
    // --description: a description file (any name) or a directory holding "Pellacore_AT.txt".
    std::string descriptionPath;
    // The devices asked for, in the order given, each once: ports (-C<n>, /C<n>, --port) and paths
    // (--device: /dev/ttyUSB0, a pseudo-terminal; COM5 or \\.\COM5 on Windows), offered or not.
    // None and no --all: the window's rules choose the port.
    std::vector<DeviceRequest> devices;
    // --all: every offered port. Not with devices asked for by name.
    bool allPorts = false;
    // -v, --verbose: each step of the exchange with the device on standard error, stamped.
    bool verbose = false;
    // --log: the file the same trace is appended to, whatever the verbosity; empty for none.
    std::string logPath;
};

struct CliParseResult {
    CliOptions options;
    std::string error;   // empty when the command line was understood; else one line for the person
    bool Ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Long options take their value as the next argument
// or after "=" (--port=7). Stricter than the window, so that a run never updates a device other than
// the one it was told to: -C<n> and /C<n> need 1 to 3 digits for n in 1..100 and nothing after, and
// any other argument that begins with "-" or "/", any positional argument, --all with a port or
// device, and --verbose with --quiet are usage errors. A port or path given twice counts once.
// Never prints.
CliParseResult ParseCliOptions(const std::vector<std::string>& args);

// The port number 1..100 of a --port value: "7", "COM7" or "com7"; nothing when it is not one.
std::optional<int> ParsePortValue(const std::string& value);

// The text of --help, naming the program as programName.
std::string CliHelpText(const std::string& programName);

// The program's name and version ("pellacore-update-cli 2.0.0.52"), the version as the about window
// shows it.
std::string CliVersionText(const std::string& programName);
