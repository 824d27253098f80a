// The command line of pellacore-update-cli: what each argument form gives, and what is a usage error.
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct OptionCase {
    std::vector<std::string> arguments;
    bool ok;
    std::vector<DeviceRequest> devices;     // the devices asked for, in order
    std::optional<uint32_t> resetTimeoutMs;
    std::string description;
    bool quiet = false;
    bool verbose = false;
    std::string logPath = "";
    bool allPorts = false;
};

const DeviceRequest kCom5{5, ""};
const DeviceRequest kCom7{7, ""};
const DeviceRequest kCom9{9, ""};
const DeviceRequest kCom100{100, ""};
DeviceRequest Path(const std::string& path)
{
    return {-1, path};
}

// Stricter than the window: anything that is not understood is a usage error (exit 2, before any
// port is touched), so a run never updates a device other than the one it was told to.
TEST(CliOptions, ArgumentForms)
{
    const OptionCase cases[] = {
        {{}, true, {}, {}, ""},
        {{"-C7"}, true, {kCom7}, {}, ""},
        {{"/C7"}, true, {kCom7}, {}, ""},
        {{"/C100"}, true, {kCom100}, {}, ""},
        {{"-C007"}, true, {kCom7}, {}, ""},
        {{"--port", "7"}, true, {kCom7}, {}, ""},
        {{"--port", "COM7"}, true, {kCom7}, {}, ""},
        {{"--port", "com7"}, true, {kCom7}, {}, ""},
        {{"--port=100"}, true, {kCom100}, {}, ""},
        {{"--port", "1"}, true, {{1, ""}}, {}, ""},
        {{"-C5", "--port", "COM5"}, true, {kCom5}, {}, ""},   // the same port twice counts once
        // The window ignores these; here they are usage errors.
        {{"-C0"}, false, {}, {}, ""},
        {{"/C101"}, false, {}, {}, ""},
        {{"-C7abc"}, false, {}, {}, ""},
        {{"/C12abc"}, false, {}, {}, ""},
        {{"-c7"}, false, {}, {}, ""},
        {{"-C"}, false, {}, {}, ""},
        {{"-C0007"}, false, {}, {}, ""},
        {{"-C-3"}, false, {}, {}, ""},
        {{"-V"}, false, {}, {}, ""},
        {{"-p", "/dev/ttyUSB0"}, false, {}, {}, ""},
        {{"/dev/ttyUSB0"}, false, {}, {}, ""},
        // Several devices, in the order given.
        {{"-C5", "--port", "9"}, true, {kCom5, kCom9}, {}, ""},
        {{"--port", "9", "/C5", "-C9"}, true, {kCom9, kCom5}, {}, ""},
        // An invalid --port is a usage error.
        {{"--port", "0"}, false, {}, {}, ""},
        {{"--port", "101"}, false, {}, {}, ""},
        {{"--port", "COM"}, false, {}, {}, ""},
        {{"--port", "7x"}, false, {}, {}, ""},
        {{"--port", "-3"}, false, {}, {}, ""},
        {{"--port", " 7"}, false, {}, {}, ""},
        {{"--port", "COM0100"}, false, {}, {}, ""},
        {{"--port"}, false, {}, {}, ""},
        {{"--port="}, false, {}, {}, ""},
        // Reset time-out in seconds.
        {{"--reset-timeout", "30"}, true, {}, 30000u, ""},
        {{"--reset-timeout=2.5"}, true, {}, 2500u, ""},
        {{"--reset-timeout", "0"}, false, {}, {}, ""},
        {{"--reset-timeout", "-1"}, false, {}, {}, ""},
        {{"--reset-timeout", "abc"}, false, {}, {}, ""},
        {{"--reset-timeout", "1e3"}, false, {}, {}, ""},
        {{"--reset-timeout", "."}, false, {}, {}, ""},
        {{"--reset-timeout"}, false, {}, {}, ""},
        // Description path.
        {{"--description", "/bench/fw/release.txt"}, true, {}, {}, "/bench/fw/release.txt"},
        {{"--description=rel/Pellacore_AT.txt"}, true, {}, {}, "rel/Pellacore_AT.txt"},
        {{"--description", ""}, false, {}, {}, ""},
        // Quiet.
        {{"-q"}, true, {}, {}, "", true},
        {{"--quiet", "-C7"}, true, {kCom7}, {}, "", true},
        {{"--quiet=yes"}, false, {}, {}, ""},
        {{"-Q"}, false, {}, {}, ""},
        // Verbose and the log file; verbose and quiet ask for opposite things.
        {{"-v"}, true, {}, {}, "", false, true},
        {{"--verbose", "-C7"}, true, {kCom7}, {}, "", false, true},
        {{"--log", "run.log"}, true, {}, {}, "", false, false, "run.log"},
        {{"--log=/bench/logs/update log.txt", "-q"}, true, {}, {}, "", true, false, "/bench/logs/update log.txt"},
        {{"-v", "--log", "-q"}, true, {}, {}, "", false, true, "-q"},   // the next argument is the value
        {{"-v", "-q"}, false, {}, {}, ""},
        {{"--quiet", "--verbose"}, false, {}, {}, ""},
        {{"--verbose=yes"}, false, {}, {}, ""},
        {{"--log"}, false, {}, {}, ""},
        {{"--log="}, false, {}, {}, ""},
        // Devices by their paths, with ports or without, each once.
        {{"--device", "/dev/ttyUSB0"}, true, {Path("/dev/ttyUSB0")}, {}, ""},
        {{"--device=/dev/serial/by-id/usb-FTDI-if00"}, true, {Path("/dev/serial/by-id/usb-FTDI-if00")}, {}, ""},
        {{"--device", "\\\\.\\COM5", "-q"}, true, {Path("\\\\.\\COM5")}, {}, "", true},
        {{"--device", "-C7"}, true, {Path("-C7")}, {}, ""},   // the next argument is the value
        {{"--device", "/dev/pts/4", "--device", "/dev/pts/4"}, true, {Path("/dev/pts/4")}, {}, ""},
        {{"--device", "/dev/pts/4", "--device", "/dev/pts/5"}, true, {Path("/dev/pts/4"), Path("/dev/pts/5")}, {}, ""},
        {{"--device", "/dev/ttyUSB0", "--port", "7"}, true, {Path("/dev/ttyUSB0"), kCom7}, {}, ""},
        {{"-C7", "--device", "/dev/ttyUSB0"}, true, {kCom7, Path("/dev/ttyUSB0")}, {}, ""},
        {{"--device"}, false, {}, {}, ""},
        {{"--device="}, false, {}, {}, ""},
        // Every offered port: not with a port or device named.
        {{"--all"}, true, {}, {}, "", false, false, "", true},
        {{"--all", "-q", "--reset-timeout", "60"}, true, {}, 60000u, "", true, false, "", true},
        {{"--all", "-C7"}, false, {}, {}, ""},
        {{"--device", "/dev/ttyUSB0", "--all"}, false, {}, {}, ""},
        {{"--all=yes"}, false, {}, {}, ""},
        {{"-a"}, false, {}, {}, ""},
        // Anything else.
        {{"--bogus"}, false, {}, {}, ""},
        {{"--help=yes"}, false, {}, {}, ""},
        {{"COM7"}, false, {}, {}, ""},
        {{"7"}, false, {}, {}, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CliParseResult result = ParseCliOptions(c.arguments);
        EXPECT_EQ(result.Ok(), c.ok) << result.error;
        if (!c.ok) {
            EXPECT_FALSE(result.error.empty());
            continue;
        }
        EXPECT_EQ(result.options.devices, c.devices);
        EXPECT_EQ(result.options.allPorts, c.allPorts);
        EXPECT_EQ(result.options.resetTimeoutMs, c.resetTimeoutMs);
        EXPECT_EQ(result.options.descriptionPath, c.description);
        EXPECT_EQ(result.options.quiet, c.quiet);
        EXPECT_EQ(result.options.verbose, c.verbose);
        EXPECT_EQ(result.options.logPath, c.logPath);
    }
}

TEST(CliOptions, FlagsAndTheirTexts)
{
    const auto help = ParseCliOptions({"--help"});
    ASSERT_TRUE(help.Ok());
    EXPECT_TRUE(help.options.help);
    EXPECT_TRUE(ParseCliOptions({"-h"}).options.help);
    EXPECT_TRUE(ParseCliOptions({"--version"}).options.version);
    const auto list = ParseCliOptions({"--list-ports", "--port", "3"});
    ASSERT_TRUE(list.Ok());
    EXPECT_TRUE(list.options.listPorts);

    EXPECT_EQ(CliVersionText("pellacore-update-cli"), "pellacore-update-cli 2.0.0.52");

    // The help names every option and every exit code.
    const std::string text = CliHelpText("pellacore-update-cli");
    for (const char* needle : {"-C<n>", "/C<n>", "--port <n>", "--port COM<n>", "--list-ports",
                               "--reset-timeout <seconds>", "--description <path>", "--help", "--version",
                               "-q, --quiet", "-v, --verbose", "--log <file>", "--device <path>", "--all",
                               "pellacore-update.conf", "  0  ", "  1  ", "  2  ", "  3  ", "  4  ", "  5  "})
        EXPECT_NE(text.find(needle), std::string::npos) << needle;
}

TEST(CliOptions, PortValues)
{
    EXPECT_EQ(ParsePortValue("7"), 7);
    EXPECT_EQ(ParsePortValue("COM100"), 100);
    EXPECT_EQ(ParsePortValue("Com42"), 42);
    EXPECT_EQ(ParsePortValue("007"), 7);
    EXPECT_EQ(ParsePortValue(""), std::nullopt);
    EXPECT_EQ(ParsePortValue("COM7 "), std::nullopt);
    EXPECT_EQ(ParsePortValue("LPT1"), std::nullopt);
}

}  // namespace
