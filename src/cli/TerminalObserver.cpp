#include "cli/TerminalObserver.h"

#include "cli/SignalWatch.h"
#include "cli/StopRequests.h"
#include "cli/TerminalHints.h"
#include "cli/TraceLog.h"
#include "firmware/FirmwareDescription.h"
#include "job/PortMemory.h"
#include "platform/TickClock.h"
#include "protocol/ResetWait.h"

#include <ostream>

TerminalObserver::TerminalObserver(std::ostream& out, std::ostream& err, const TerminalOutput& output,
                                   TickClock& clock, SignalWatch& signals, TraceLog* trace)
    : out(out), err(err), output(output), clock(clock), signals(signals), trace(trace), bar(err, output.errColumns)
{
}

TerminalObserver::~TerminalObserver()
{
    bar.Finish(clock.Now());
}

void TerminalObserver::PrintLine(const std::string& text, bool toErr)
{
    bar.Finish(clock.Now());
    if (output.quiet && !toErr) return;
    std::ostream& stream = toErr ? err : out;
    // Paths and texts from files and devices are part of these lines: none may act on the terminal.
    stream << DisplayedText(text, true) << '\n' << std::flush;
}

void TerminalObserver::TraceLine(const std::string& text)
{
    if (!trace) return;
    const std::string line = trace->Write(text);
    if (output.verbose) PrintLine(line, true);
}

void TerminalObserver::ShowResetPrompt()
{
    if (promptShown || output.quiet) return;
    PrintLine(kResetPromptText, true);
    if (output.outIsTerminal && !output.errIsTerminal) PrintLine(kResetPromptText, false);
    promptShown = true;
}

void TerminalObserver::OnStatusLine(StatusLine line, const std::string& text)
{
    switch (line) {
    case StatusLine::FirmwareFile:
    case StatusLine::FirmwareVersion:
    case StatusLine::BootLoaderVersion:
        if (text.empty() || printed[line] == text || output.quiet) return;
        // A line with nothing after its "=" (no description was read) tells nothing the message has not.
        if (line == StatusLine::FirmwareVersion && text == FirmwareVersionLine("")) return;
        // One line each, whatever the description or the device put in them.
        PrintLine(DisplayedText(text), false);
        printed[line] = text;
        return;
    case StatusLine::Progress:
        // Where the bar is drawn it shows the same (OnPageStarted); elsewhere one line per page.
        if (DrawsBar() || output.quiet || text.empty() || printed[line] == text) return;
        PrintLine(text, true);
        printed[line] = text;
        return;
    case StatusLine::Result:
        // The message that ends the update says the same.
        return;
    }
}

void TerminalObserver::OnMessage(const Message& message)
{
    // The final result is printed quiet or not.
    bar.Finish(clock.Now());
    std::ostream& stream = message.icon == MessageIcon::Information ? out : err;
    stream << DisplayedText(message.text, true) << '\n' << std::flush;
    const std::string details = TerminalDetails(message);
    if (!details.empty()) PrintLine(details, true);
}

void TerminalObserver::OnResetPrompt(bool shown)
{
    if (shown) ShowResetPrompt();
}

void TerminalObserver::OnPageStarted(uint32_t page, uint32_t pageCount)
{
    if (DrawsBar()) bar.Show(static_cast<int>(page), static_cast<int>(pageCount), clock.Now());
}

void TerminalObserver::OnTrace(const TraceEvent& event)
{
    TraceLine(TraceText(event));
}

bool TerminalObserver::StopRequested()
{
    signals.Drain();   // the signals stay counted
    const StopRequests requests{signals.Interrupts(), signals.Terminated()};
    if (transferring && requests.TransferGoesOn() && !goesOnTold) {
        PrintLine(kTransferGoesOnText, true);
        goesOnTold = true;
    }
    return requests.Stop(transferring);
}

std::string TerminalObserver::OnUpdated(int port)
{
    return rememberIn ? RememberPort(*rememberIn, port) : std::string();
}
