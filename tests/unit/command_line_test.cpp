// The port switch of the command line: which arguments set commandLinePort and which are ignored.
#include "app/CCommandLine.h"
#include "app/CKRTX_UpdateApp.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SwitchCase {
    std::vector<std::string> arguments;   // after the program name
    int expectedPort;                     // commandLinePort afterwards
};

int PortAfter(const std::vector<std::string>& arguments)
{
    FakeSettings settings;
    CKRTX_UpdateApp app("pellacore-update", settings);
    std::vector<std::string> storage{"/opt/pellacore/pellacore-update"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    CCommandLine(app).ParseCommandLine(static_cast<int>(storage.size()), argv.data());
    return app.commandLinePort;
}

TEST(CommandLine, SwitchRules)
{
    const SwitchCase cases[] = {
        {{}, -1},
        {{"/C5"}, 5},
        {{"-C5"}, 5},
        {{"/C1"}, 1},
        {{"/C100"}, 100},
        {{"/C0"}, -1},
        {{"/C101"}, -1},
        {{"/C-2"}, -1},
        {{"/Cx"}, -1},
        {{"/C"}, -1},
        {{"/c5"}, -1},
        {{"C5"}, -1},            // no switch character
        {{"/5"}, -1},
        {{"/XC5"}, -1},
        {{"/C12abc"}, 12},
        {{"/C 7"}, 7},           // leading white space, as atoi skips it
        {{"/C\t+8"}, 8},         // and an optional sign
        {{"/C007"}, 7},
        {{"/C5", "/C7"}, 7},     // a later valid switch wins
        {{"/C5", "/C0"}, 5},     // an invalid later switch changes nothing
        {{"/C5", "C9", "-c9"}, 5},
        {{"/C99999999999999999999999999"}, -1},   // no overflow into the valid range
        {{"/C4294967297"}, -1},                   // 2^32 + 1 must not wrap to 1
        {{"/C-4294967295"}, -1},
        {{""}, -1},
        {{"-"}, -1},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(PortAfter(c.arguments), c.expectedPort) << shown;
    }
}

TEST(CommandLine, ParseParamIsUsableByOtherFrontEnds)
{
    FakeSettings settings;
    CKRTX_UpdateApp app("pellacore-update", settings);
    CCommandLine parser(app);
    parser.ParseParam("C42", true, false);
    EXPECT_EQ(app.commandLinePort, 42);
    parser.ParseParam("C43", false, true);   // not a switch: ignored even though the text fits
    EXPECT_EQ(app.commandLinePort, 42);
}

}  // namespace
