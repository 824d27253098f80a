// The end of a run of several devices: the table, each failure's whole text under its device, and
// the exit status of the first device, in the order given, that was not updated.
#include "cli/ExitCode.h"
#include "cli/RunSummary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// Builds one device's result for the summary. OutcomeOf(end) gives the outcome for the end, and
// the page counts and transfer time are then set on top of it. With the defaults of zero pages and
// no time, the table shows "-" in the Pages and Time columns, as the NoPort and Cancelled rows
// below expect.
DeviceResult Result(std::string port, std::string path, UpdateEnd end, uint32_t sent = 0, uint32_t count = 0,
                    std::optional<uint32_t> transferMs = std::nullopt)
{
    DeviceResult result;
    result.port = std::move(port);
    result.devicePath = std::move(path);
    // The whole outcome is replaced here, so the page counts must be set after this line or the
    // assignment would wipe them.
    result.outcome = OutcomeOf(end);
    result.outcome.pagesSent = sent;
    result.outcome.pageCount = count;
    result.transferMs = transferMs;
    return result;
}

// Rows keep the vector's order, and an empty port or path is printed as "-". Time is m:ss from
// milliseconds, so 4100 ms shows 0:04 and 60600 ms shows 1:01. Exit is the end's code (updated 0,
// failed 1, not offered 4). The path column is as wide as its longest entry counted in characters,
// and "ü" is two bytes in UTF-8, so byte counting would push that row one column off.
TEST(RunSummary, TableOfEveryDeviceInTheOrderGiven)
{
    const std::vector<DeviceResult> results{
        Result("COM7", "/dev/ttyUSB0", UpdateEnd::Updated, 40, 40, 4'100),
        Result("", "/dev/serial/by-id/usb-Prüf-if00", UpdateEnd::DeviceFailed, 12, 40, 60'600),
        Result("COM9", "", UpdateEnd::NoPort),
    };
    // Columns line up by characters, a path of UTF-8 included.
    EXPECT_EQ(SummaryTable(results),
              "Port  Device path                      Result       Pages  Time  Exit\n"
              "COM7  /dev/ttyUSB0                     updated      40/40  0:04  0\n"
              "-     /dev/serial/by-id/usb-Prüf-if00  failed       12/40  1:01  1\n"
              "COM9  -                                not offered  -      -     4\n");
}

// A file end whose reason is the machine's (a full disk, no descriptor left) says so, rather than
// sending the person to look for a fault in the firmware; a path's control characters are escaped
// in the table and the report.
TEST(RunSummary, ResultWordsTellTheMachinesReasonsAndPathsStayOnTheirLine)
{
    // Each case is an end, an errno put into the outcome's error code, and the word its Result
    // column must start with. ENOSPC under DeviceFailed still reads "failed", so the machine's
    // words only replace the file ends' word.
    const struct {
        UpdateEnd end;
        int code;
        const char* word;
    } cases[] = {
        {UpdateEnd::ImageFailed, ENOSPC, "disk full"},
        {UpdateEnd::ImageFailed, EMFILE, "too many files"},
        {UpdateEnd::FirmwareUnusable, ENFILE, "too many files"},
        {UpdateEnd::ImageFailed, EEXIST, "no page image"},
        {UpdateEnd::FirmwareUnusable, ENODATA, "file unusable"},
        {UpdateEnd::DescriptionUnusable, ENOENT, "file unusable"},
        {UpdateEnd::DeviceFailed, ENOSPC, "failed"},
    };
    for (const auto& c : cases) {
        DeviceResult result = Result("COM1", "", c.end);
        result.outcome.error.code = c.code;
        const std::string table = SummaryTable({result});
        // The row is everything after the header's newline. rfind(…, 0) == 0 tests only the
        // prefix, so the Result column's width, which depends on the word, does not matter. The
        // path "-" is padded to the header's "Device path" plus the two-space gap.
        const std::string row = table.substr(table.find('\n') + 1);
        EXPECT_EQ(row.rfind("COM1  -            " + std::string(c.word) + "  ", 0), 0u)
            << UpdateEndName(c.end) << ", code " << c.code << "\n" << table;
    }

    // ESC, BEL and a newline in a path are written as \x1B, \x07 and \n, so the row stays one line
    // and sends no terminal sequence. The column is sized by the escaped text: 26 characters plus
    // the gap.
    DeviceResult odd = Result("", "/tmp/tty\x1b]0;x\x07\nCOM2", UpdateEnd::Cancelled);
    odd.endText = "Update cancelled.";
    EXPECT_EQ(SummaryTable({odd}),
              "Port  Device path                 Result     Pages  Time  Exit\n"
              "-     /tmp/tty\\x1B]0;x\\x07\\nCOM2  cancelled  -      -     5\n");
    // With no port, the report's heading is the path alone. The end text follows it, then a blank
    // line ends the entry.
    EXPECT_EQ(FailureReport({odd}), "/tmp/tty\\x1B]0;x\\x07\\nCOM2:\nUpdate cancelled.\n\n");
}

TEST(RunSummary, FailuresInFullUnderTheirDevice)
{
    DeviceResult failed = Result("COM8", "/dev/ttyUSB1", UpdateEnd::DeviceFailed);
    // Text, title, icon and details. The report keeps the text's trailing spaces but drops its
    // trailing blank lines, puts the details on the next line, and leaves out the title.
    failed.outcome.message = {"Invalid version response.     \n\nFirmware update terminated.\n\n", "Error",
                              MessageIcon::Exclamation, "The line hung up."};
    DeviceResult cancelled = Result("", "/dev/pts/4", UpdateEnd::Cancelled);
    cancelled.endText = "Update cancelled.";
    // The updated device gets no entry. A device with both port and path is headed "port (path):".
    const std::vector<DeviceResult> results{Result("COM7", "/dev/ttyUSB0", UpdateEnd::Updated, 3, 3), failed,
                                            cancelled};

    EXPECT_EQ(FailureReport(results),
              "COM8 (/dev/ttyUSB1):\n"
              "Invalid version response.     \n\nFirmware update terminated.\n"
              "The line hung up.\n"
              "\n"
              "/dev/pts/4:\n"
              "Update cancelled.\n"
              "\n");
    // A run whose devices were all updated reports nothing.
    EXPECT_EQ(FailureReport({results[0]}), "");
}

// Only the first device not updated, in the given order, decides the status. A cancel before a
// device failure gives kCancelled, PortUnopenable maps to kNoPort, and NoPort ahead of Interrupted
// wins.
TEST(RunSummary, ExitStatusOfTheFirstDeviceNotUpdated)
{
    struct Case {
        std::vector<UpdateEnd> ends;
        int exitCode;
    } const cases[] = {
        {{UpdateEnd::Updated, UpdateEnd::Updated}, ExitCode::kUpdated},
        {{UpdateEnd::Updated, UpdateEnd::DeviceFailed, UpdateEnd::Cancelled}, ExitCode::kDeviceFailed},
        {{UpdateEnd::Cancelled, UpdateEnd::DeviceFailed}, ExitCode::kCancelled},
        {{UpdateEnd::Updated, UpdateEnd::PortUnopenable}, ExitCode::kNoPort},
        {{UpdateEnd::NoPort, UpdateEnd::Interrupted}, ExitCode::kNoPort},
    };
    for (const Case& c : cases) {
        std::vector<DeviceResult> results;
        for (const UpdateEnd end : c.ends) results.push_back(Result("COM1", "", end));
        // On a failure only the case's first end is named, which is enough to tell the cases
        // apart.
        EXPECT_EQ(RunExitCode(results), c.exitCode) << UpdateEndName(c.ends.front());
    }
}

}  // namespace
