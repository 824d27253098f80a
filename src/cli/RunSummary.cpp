/*
 * Turns the results of a run of several devices into what is printed at its end: a short result
 * word per device, a column-aligned summary table, a report holding each failure's full text, and
 * the process's exit status. The table, the report and the exit status all walk the results in the
 * order given. The exit status is ExitCode::Of of the first device that was not updated.
 */
#include "cli/RunSummary.h"

#include "cli/ExitCode.h"
#include "cli/TerminalHints.h"
#include "cli/TextColumns.h"
#include "cli/TraceLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {
std::string PagesText(const UpdateOutcome& outcome)
{
    // A page count of 0 shows "-" rather than "0/0".
    if (outcome.pageCount == 0) return "-";
    return std::to_string(outcome.pagesSent) + "/" + std::to_string(outcome.pageCount);
}

std::string OrDash(const std::string& text)
{
    return text.empty() ? "-" : text;
}
}  // namespace

const char* ResultWord(UpdateEnd end)
{
    switch (end) {
    case UpdateEnd::Updated: return "updated";
    case UpdateEnd::DeviceFailed: return "failed";
    case UpdateEnd::Interrupted: return "interrupted";
    case UpdateEnd::Cancelled: return "cancelled";
    case UpdateEnd::ResetTimedOut: return "no reset";
    case UpdateEnd::NoPort: return "not offered";
    case UpdateEnd::PortUnopenable: return "cannot open";
    case UpdateEnd::DescriptionUnusable:
    case UpdateEnd::FirmwareUnusable:
    case UpdateEnd::ImageFailed: return "file unusable";
    }
    // Only a value the switch does not name gets here; it is shown as a failure.
    return "failed";
}

const char* ResultWordOf(const UpdateOutcome& outcome)
{
    // A file that could not be read or made for a reason of the machine's, not of the file: said
    // so, since a person would otherwise look for a fault in the firmware.
    const bool fileEnd = outcome.end == UpdateEnd::DescriptionUnusable || outcome.end == UpdateEnd::FirmwareUnusable ||
                         outcome.end == UpdateEnd::ImageFailed;
    if (fileEnd) {
        // The code is compared with errno values; EDQUOT is guarded because not every platform
        // defines it.
        switch (outcome.error.code) {
#ifdef EDQUOT
        case EDQUOT:
#endif
        case ENOSPC: return "disk full";
        case EMFILE:
        case ENFILE: return "too many files";
        default: break;
        }
        // A page-image failure with any other code gets this word rather than the general "file
        // unusable".
        if (outcome.end == UpdateEnd::ImageFailed) return "no page image";
    }
    return ResultWord(outcome.end);
}

std::string MinutesSeconds(uint32_t ms)
{
    // Adding 500 rounds to the nearest second: 1499 ms is "0:01", 1500 ms is "0:02", and 61000 ms
    // is "1:01". The 64-bit sum cannot overflow near UINT32_MAX.
    const uint32_t seconds = static_cast<uint32_t>((static_cast<uint64_t>(ms) + 500) / 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

std::string SummaryTable(const std::vector<DeviceResult>& results)
{
    std::vector<std::vector<std::string>> rows{{"Port", "Device path", "Result", "Pages", "Time", "Exit"}};
    for (const DeviceResult& result : results)
        rows.push_back({OrDash(result.port), OrDash(DisplayedText(result.devicePath)), ResultWordOf(result.outcome),
                        PagesText(result.outcome), result.transferMs ? MinutesSeconds(*result.transferMs) : "-",
                        std::to_string(ExitCode::Of(result.outcome.end))});

    // Each column is as wide as its widest cell, header included, measured with CharacterCount
    // just as the padding below is.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], CharacterCount(row[column]));
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            // Two spaces beyond the widest cell separate columns, so "Port" in a 4-wide column
            // gets 2. The last column is never padded, so no line ends in spaces.
            if (column + 1 < row.size()) line += std::string(widths[column] - CharacterCount(row[column]) + 2, ' ');
        }
        table += line + "\n";
    }
    return table;
}

std::string FailureReport(const std::vector<DeviceResult>& results)
{
    std::string report;
    for (const DeviceResult& result : results) {
        if (result.outcome.end == UpdateEnd::Updated) continue;
        // With both names known this reads "COM8 (/dev/ttyUSB1)"; otherwise Label() gives the
        // port, else the path.
        const std::string name = !result.port.empty() && !result.devicePath.empty()
                                     ? result.port + " (" + DisplayedText(result.devicePath) + ")"
                                     : DisplayedText(result.Label());
        const Message& message = result.outcome.message;
        // Trailing newlines are trimmed so that each block ends in exactly one blank line.
        std::string text = message.text.empty() ? result.endText : message.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        report += name + ":\n" + DisplayedText(text, true) + "\n";
        const std::string details = TerminalDetails(message);
        if (!details.empty()) report += DisplayedText(details, true) + "\n";
        report += "\n";
    }
    return report;
}

int RunExitCode(const std::vector<DeviceResult>& results)
{
    // The first device not updated decides, so a cancelled device followed by a failed one gives
    // 5.
    for (const DeviceResult& result : results)
        if (result.outcome.end != UpdateEnd::Updated) return ExitCode::Of(result.outcome.end);
    return ExitCode::kUpdated;
}
