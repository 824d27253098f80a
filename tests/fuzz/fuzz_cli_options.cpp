// The terminal program's command line. Input: the arguments after the program name, separated by
// NUL bytes.
//
// Properties: parsing never crashes and never prints; a result is either an error (a non-empty text)
// or options that hold together: every flag set was given, the description path is a value given
// after --description, every window switch is a switch argument's text or the "C<n>" of a valid
// --port, and the window's own parser turns those switches into no port or a port 1..100, the
// port of the last valid --port when that came after every other switch. A --port value that is
// accepted names 1..100 and reads as that number.
#include "app/CCommandLine.h"
#include "app/CKRTX_UpdateApp.h"
#include "cli/CliOptions.h"
#include "platform/SettingsStore.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

class NoSettings : public SettingsStore {
public:
    std::optional<int32_t> ReadInt(const std::string&, const std::string&) override { return std::nullopt; }
    bool WriteInt(const std::string&, const std::string&, int32_t, SystemError&) override { return false; }
};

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
    if (options.resetTimeoutMs) FUZZ_CHECK(*options.resetTimeoutMs > 0, context);

    // The values given to value options, in either spelling ("--port 7", "--port=7"); a value given
    // as the next argument is no option or switch itself.
    std::vector<std::string> descriptions;
    std::vector<int> validPorts;
    int lastPortArgument = -1, lastOtherSwitch = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg;
        std::optional<std::string> value;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            name = arg.substr(0, arg.find('='));
            value = arg.substr(arg.find('=') + 1);
        } else if ((arg == "--port" || arg == "--description" || arg == "--reset-timeout") && i + 1 < args.size()) {
            value = args[++i];
        }
        if (name == "--description" && value) descriptions.push_back(*value);
        if (name == "--port" && value) {
            if (const auto port = ParsePortValue(*value)) {
                validPorts.push_back(*port);
                lastPortArgument = static_cast<int>(i);
            }
        }
        if (arg.rfind("--", 0) != 0 && !arg.empty() && (arg[0] == '-' || arg[0] == '/'))
            lastOtherSwitch = static_cast<int>(i);
    }
    FUZZ_CHECK(options.descriptionPath.empty() || Contains(descriptions, options.descriptionPath),
               "description path " + Escaped(options.descriptionPath) + " was not given; " + context);
    FUZZ_CHECK(options.windowSwitches.size() <= args.size(), context);

    NoSettings settings;
    CKRTX_UpdateApp app("pellacore-update-cli", settings);
    CCommandLine commandLine(app);
    for (size_t i = 0; i < options.windowSwitches.size(); ++i) {
        const std::string& s = options.windowSwitches[i];
        bool fromArgument = false;
        for (const auto& arg : args)
            fromArgument = fromArgument || (!arg.empty() && (arg[0] == '-' || arg[0] == '/') && arg.substr(1) == s);
        bool fromPort = false;
        for (int port : validPorts) fromPort = fromPort || s == "C" + std::to_string(port);
        FUZZ_CHECK(fromArgument || fromPort, "switch " + Escaped(s) + " was not given; " + context);
        commandLine.ParseParam(s.c_str(), true, i + 1 == options.windowSwitches.size());
        FUZZ_CHECK(app.commandLinePort == -1 || (app.commandLinePort >= 1 && app.commandLinePort <= 100),
                   "port " + std::to_string(app.commandLinePort) + " from switch " + Escaped(s) + "; " + context);
    }
    // A valid --port after every other switch decides the port.
    if (lastPortArgument > lastOtherSwitch)
        FUZZ_CHECK(app.commandLinePort == validPorts.back(),
                   "the last --port names " + std::to_string(validPorts.back()) + " but the window takes " +
                       std::to_string(app.commandLinePort) + "; " + context);
    return 0;
}
