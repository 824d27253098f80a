// The terminal program's command line. Input: the arguments after the program name, separated by
// NUL bytes.
//
// Properties: parsing never crashes and never prints; a result is either an error (a non-empty text)
// or options that hold together: every flag set was given, the description path is a value given
// after --description, and the port asked for is 1..100 and was asked for by every port argument
// given (a valid --port value, or -C<n> / /C<n> with n of 1 to 3 digits and nothing after it). An
// accepted run has no argument it did not understand. A --port value that is accepted names 1..100
// and reads as that number.
#include "cli/CliOptions.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string Shown(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args) text += " " + Escaped(a);
    return text;
}

bool Contains(const std::vector<std::string>& args, const std::string& text)
{
    return std::find(args.begin(), args.end(), text) != args.end();
}

// The number a --port value names, read the plain way: an optional "COM" (any case), then decimal
// digits only; nothing otherwise or when it does not fit.
std::optional<long> Number(const std::string& value)
{
    std::string digits = value;
    if (digits.size() >= 3 && (digits[0] | 0x20) == 'c' && (digits[1] | 0x20) == 'o' && (digits[2] | 0x20) == 'm')
        digits = digits.substr(3);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

void CheckPortValue(const std::string& value)
{
    const std::optional<int> port = ParsePortValue(value);
    if (!port) return;
    FUZZ_CHECK(*port >= 1 && *port <= 100, "ParsePortValue(" + Escaped(value) + ") = " + std::to_string(*port));
    const std::optional<long> plain = Number(value);
    FUZZ_CHECK(plain && *plain == *port,
               "ParsePortValue(" + Escaped(value) + ") = " + std::to_string(*port) + " is not the number written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t end = bytes.find('\0', start);
            args.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    for (const auto& arg : args) CheckPortValue(arg);

    const CliParseResult result = ParseCliOptions(args);
    const std::string context = "arguments" + Shown(args);
    if (!result.Ok()) return 0;

    const CliOptions& options = result.options;
    FUZZ_CHECK(!options.help || Contains(args, "-h") || Contains(args, "--help"), context);
    FUZZ_CHECK(!options.version || Contains(args, "--version"), context);
    FUZZ_CHECK(!options.listPorts || Contains(args, "--list-ports"), context);
    FUZZ_CHECK(!options.quiet || Contains(args, "-q") || Contains(args, "--quiet"), context);
    FUZZ_CHECK(!options.verbose || Contains(args, "-v") || Contains(args, "--verbose"), context);
    FUZZ_CHECK(!(options.quiet && options.verbose), context);
    FUZZ_CHECK(!options.allPorts || options.devices.empty(), "--all with devices named; " + context);
    if (options.resetTimeoutMs) FUZZ_CHECK(*options.resetTimeoutMs > 0, context);

    // The values given to value options, in either spelling ("--port 7", "--port=7"), and the
    // ports the short switches name.
    std::vector<std::string> descriptions, devices, logs;
    std::vector<int> askedPorts;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg;
        std::optional<std::string> value;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            name = arg.substr(0, arg.find('='));
            value = arg.substr(arg.find('=') + 1);
        } else if ((arg == "--port" || arg == "--description" || arg == "--reset-timeout" || arg == "--device" ||
                    arg == "--log") &&
                   i + 1 < args.size()) {
            value = args[++i];
        }
        if (name == "--description" && value) descriptions.push_back(*value);
        if (name == "--device" && value) devices.push_back(*value);
        if (name == "--log" && value) logs.push_back(*value);
        if (name == "--port" && value) {
            const auto port = ParsePortValue(*value);
            FUZZ_CHECK(port.has_value(), "an accepted run had the invalid --port " + Escaped(*value) + "; " + context);
            if (port) askedPorts.push_back(*port);
            continue;
        }
        if (arg.rfind("--", 0) == 0 || arg == "-h" || arg == "-q" || arg == "-v") continue;
        // Every other argument of an accepted run is -C<n> or /C<n>, strictly.
        const bool shortPort = arg.size() >= 3 && arg.size() <= 5 && (arg[0] == '-' || arg[0] == '/') &&
                               arg[1] == 'C' &&
                               std::all_of(arg.begin() + 2, arg.end(), [](char c) { return c >= '0' && c <= '9'; });
        FUZZ_CHECK(shortPort, "an accepted run had the argument " + Escaped(arg) + "; " + context);
        if (shortPort) askedPorts.push_back(std::stoi(arg.substr(2)));
    }
    FUZZ_CHECK(options.descriptionPath.empty() || Contains(descriptions, options.descriptionPath),
               "description path " + Escaped(options.descriptionPath) + " was not given; " + context);
    FUZZ_CHECK(options.logPath.empty() || Contains(logs, options.logPath),
               "log file " + Escaped(options.logPath) + " was not given; " + context);
    // Exactly the devices named, each once.
    for (const int asked : askedPorts) FUZZ_CHECK(asked >= 1 && asked <= 100, "port " + std::to_string(asked) + "; " + context);
    for (const DeviceRequest& named : options.devices) {
        const bool given = named.devicePath.empty()
                               ? std::find(askedPorts.begin(), askedPorts.end(), named.port) != askedPorts.end()
                               : Contains(devices, named.devicePath);
        FUZZ_CHECK(given, "a device that was not named (" + Escaped(named.devicePath) + ", port " +
                              std::to_string(named.port) + "); " + context);
        FUZZ_CHECK(std::count(options.devices.begin(), options.devices.end(), named) == 1, "a device twice; " + context);
    }
    for (const int asked : askedPorts)
        FUZZ_CHECK(std::find(options.devices.begin(), options.devices.end(), DeviceRequest{asked, ""}) !=
                       options.devices.end(),
                   "port " + std::to_string(asked) + " asked for, but not taken; " + context);
    for (const std::string& path : devices)
        FUZZ_CHECK(std::find(options.devices.begin(), options.devices.end(), DeviceRequest{-1, path}) !=
                       options.devices.end(),
                   "device " + Escaped(path) + " asked for, but not taken; " + context);
    return 0;
}
