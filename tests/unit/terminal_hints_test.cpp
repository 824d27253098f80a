// The terminal program's hints for the faults of a port, in this system's words: what to check and
// what to run from a terminal, never a window's buttons; and the details it prints, the system's
// reason first and the hint after a blank line.
#include "cli/TerminalHints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HintCase {
    SystemFault fault;
    std::vector<std::string> says;
};

// The faults this system's serial layer reports, each with what its hint must tell.
#ifdef _WIN32
const HintCase kReportedFaults[] = {
    {SystemFault::PortBusy, {"Another program has the port open", "run the update again"}},
    {SystemFault::PortGone, {"cable", "port number", "pellacore-update-cli --list-ports"}},
    {SystemFault::NotSerial, {"COM5", "--list-ports"}},
    {SystemFault::LineHungUp, {"unplugged", "cable", "run the update again"}},
};
#else
const HintCase kReportedFaults[] = {
    {SystemFault::NoPermission, {"sudo usermod -aG dialout $USER"}},
    {SystemFault::PortBusy, {"ModemManager"}},
    {SystemFault::PortLeftMarked, {"Restart the program that provides the line"}},
    {SystemFault::PortGone, {"cable", "pellacore-update-cli --list-ports"}},
    {SystemFault::PortNotListed, {"pellacore-update-cli --list-ports", "--device"}},
    {SystemFault::NotSerial, {"--list-ports"}},
    {SystemFault::LineHungUp, {"unplugged", "cable", "run the update again"}},
};
#endif

// Words that belong to a window: a terminal has no buttons to press and no port to choose in a list.
const char* const kWindowWords[] = {"Refresh", "press", "button", "choose"};

TEST(TerminalHints, EveryReportedFaultHasAHintForATerminal)
{
    for (const HintCase& c : kReportedFaults) {
        const std::string hint = TerminalHint(c.fault);
        SCOPED_TRACE(hint);
        EXPECT_FALSE(hint.empty()) << static_cast<int>(c.fault);
        for (const std::string& said : c.says) EXPECT_NE(hint.find(said), std::string::npos) << said;
        for (const char* word : kWindowWords) EXPECT_EQ(hint.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(TerminalHint(SystemFault::None), "");
}

TEST(TerminalHints, DetailsAreTheReasonThenTheHint)
{
    const std::string gone = TerminalHint(SystemFault::PortGone);
    ASSERT_FALSE(gone.empty());
    struct Case {
        const char* name;
        Message message;
        std::string printed;
    } const cases[] = {
        {"a port that is gone", {"Unable to open serial port COM7     ", "", MessageIcon::Exclamation,
                                 "File not found (COM7)", SystemFault::PortGone},
         "File not found (COM7)\n\n" + gone},
        {"a reason without a fault (the platform's own hint stays)",
         {"text", "", MessageIcon::None, "Disk full (C:\\x)\n\nThe disk is full.", SystemFault::None},
         "Disk full (C:\\x)\n\nThe disk is full."},
        {"no details", {"The firmware has been updated.", "", MessageIcon::Information, "", SystemFault::None}, ""},
        {"a fault without a reason", {"text", "", MessageIcon::Exclamation, "", SystemFault::PortGone}, gone},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalDetails(c.message), c.printed) << c.name;
}

}  // namespace
