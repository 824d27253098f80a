#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of pellacore-update-cli.
struct CliOptions {
    bool help = false;
    bool version = false;
    bool listPorts = false;
    // Milliseconds to wait for the reset once armed; nothing = as long as the window would (forever).
    std::optional<uint32_t> resetTimeoutMs;
    // --description: a description file (any name) or a directory holding "Pellacore_AT.txt".
    std::string descriptionPath;
    // Switch texts for the window's own parser (CCommandLine::ParseParam), in the order given: the
    // text after the "-" or "/" of a short switch, and "C<n>" for a valid --port.
    std::vector<std::string> windowSwitches;
};

struct CliParseResult {
    CliOptions options;
    std::string error;   // empty when the command line was understood; else one line for the person
    bool Ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Long options take their value as the next argument
// or after "=" (--port=7). Any other argument that begins with "-" or "/" is a switch for the window's
// parser, which keeps valid port switches and ignores the rest, as the window does; an argument that
// is not a switch is a usage error. Never prints.
CliParseResult ParseCliOptions(const std::vector<std::string>& args);

// The port number 1..100 of a --port value: "7", "COM7" or "com7"; nothing when it is not one.
std::optional<int> ParsePortValue(const std::string& value);

// The text of --help, naming the program as programName.
std::string CliHelpText(const std::string& programName);

// The program's version, as the about window shows it.
const char* CliVersionText();
