// The command line of pellacore-update-cli: what each argument form gives, and what is a usage error.
#include "app/CCommandLine.h"
#include "app/CKRTX_UpdateApp.h"
#include "cli/CliOptions.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct OptionCase {
    std::vector<std::string> arguments;
    bool ok;
    int port;                               // commandLinePort after the window's parser saw the switches
    std::optional<uint32_t> resetTimeoutMs;
    std::string description;
};

// commandLinePort after handing the parsed switches to the window's own parser, as main does.
int PortFrom(const CliOptions& options)
{
    FakeSettings settings;
    CKRTX_UpdateApp app("pellacore-update", settings);
    CCommandLine parser(app);
    for (size_t i = 0; i < options.windowSwitches.size(); ++i)
        parser.ParseParam(options.windowSwitches[i].c_str(), true, i + 1 == options.windowSwitches.size());
    return app.commandLinePort;
}

TEST(CliOptions, ArgumentForms)
{
    const OptionCase cases[] = {
        {{}, true, -1, {}, ""},
        {{"-C7"}, true, 7, {}, ""},
        {{"/C7"}, true, 7, {}, ""},
        {{"--port", "7"}, true, 7, {}, ""},
        {{"--port", "COM7"}, true, 7, {}, ""},
        {{"--port", "com7"}, true, 7, {}, ""},
        {{"--port=100"}, true, 100, {}, ""},
        {{"--port", "1"}, true, 1, {}, ""},
        // Short switches follow the window's rules: invalid ones are ignored, a later one wins.
        {{"-C0"}, true, -1, {}, ""},
        {{"/C101"}, true, -1, {}, ""},
        {{"-c7"}, true, -1, {}, ""},
        {{"/C12abc"}, true, 12, {}, ""},
        {{"-C5", "--port", "9"}, true, 9, {}, ""},
        {{"--port", "9", "/C5"}, true, 5, {}, ""},
        // An invalid --port is a usage error.
        {{"--port", "0"}, false, -1, {}, ""},
        {{"--port", "101"}, false, -1, {}, ""},
        {{"--port", "COM"}, false, -1, {}, ""},
        {{"--port", "7x"}, false, -1, {}, ""},
        {{"--port", "-3"}, false, -1, {}, ""},
        {{"--port", " 7"}, false, -1, {}, ""},
        {{"--port", "COM0100"}, false, -1, {}, ""},
        {{"--port"}, false, -1, {}, ""},
        {{"--port="}, false, -1, {}, ""},
        // Reset time-out in seconds.
        {{"--reset-timeout", "30"}, true, -1, 30000u, ""},
        {{"--reset-timeout=2.5"}, true, -1, 2500u, ""},
        {{"--reset-timeout", "0"}, false, -1, {}, ""},
        {{"--reset-timeout", "-1"}, false, -1, {}, ""},
        {{"--reset-timeout", "abc"}, false, -1, {}, ""},
        {{"--reset-timeout", "1e3"}, false, -1, {}, ""},
        {{"--reset-timeout", "."}, false, -1, {}, ""},
        {{"--reset-timeout"}, false, -1, {}, ""},
        // Description path.
        {{"--description", "/bench/fw/release.txt"}, true, -1, {}, "/bench/fw/release.txt"},
        {{"--description=rel/Pellacore_AT.txt"}, true, -1, {}, "rel/Pellacore_AT.txt"},
        {{"--description", ""}, false, -1, {}, ""},
        // Anything else.
        {{"--bogus"}, false, -1, {}, ""},
        {{"--help=yes"}, false, -1, {}, ""},
        {{"COM7"}, false, -1, {}, ""},
        {{"7"}, false, -1, {}, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CliParseResult result = ParseCliOptions(c.arguments);
        EXPECT_EQ(result.Ok(), c.ok) << result.error;
        if (!c.ok) continue;
        EXPECT_EQ(PortFrom(result.options), c.port);
        EXPECT_EQ(result.options.resetTimeoutMs, c.resetTimeoutMs);
        EXPECT_EQ(result.options.descriptionPath, c.description);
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

    EXPECT_STREQ(CliVersionText(), "2.0.0.52");

    // The help names every option and every exit code.
    const std::string text = CliHelpText("pellacore-update-cli");
    for (const char* needle : {"-C<n>", "/C<n>", "--port <n>", "--port COM<n>", "--list-ports",
                               "--reset-timeout <seconds>", "--description <path>", "--help", "--version",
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
