#pragma once
#include "cli/ProgressBar.h"
#include "cli/JobRun.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

class CKRTX_UpdateApp;
class SignalWatch;
class TickClock;
class TraceLog;

// Where the terminal program's output goes and how much of it a person asked for.
struct TerminalOutput {
    bool outIsTerminal = false;
    bool errIsTerminal = false;   // the bar is redrawn in place on err
    int errColumns = 0;           // err's width in columns; 0 when unknown
    bool quiet = false;           // only the final result and failures
    bool verbose = false;         // the trace on err too (no bar then); never with quiet
};

// What a person at a terminal sees of an update:
// - the firmware file, firmware version and boot loader version lines on out, each time their text
//   changes and is not empty;
// - the reset prompt once (a window blinks it; a terminal does not) on err, since it asks the person
//   to act; also on out when out is a terminal and err is not (2>file), so it is seen;
// - progress on err: a bar redrawn in place when err is a terminal (the last drawing shows the time
//   the transfer took), else the progress line's "Sending firmware page ..." text once per page;
// - the success message on out; any other message on err; details (the system's reason and a
//   terminal's hint for its fault) on err after the text.
// Quiet, only the messages and the lines on err are printed.
// The trace of the exchange goes to the trace log (its file, when there is one) and, verbose, to err
// as well, where progress is then one line per page instead of a bar, so that the two never mix.
// A stop is requested once SIGINT or SIGTERM arrived (signals); once the transfer has begun, only
// by a second SIGINT or by SIGTERM (StopRequests), and a first SIGINT then prints why it goes on.
class TerminalObserver : public JobRunObserver {
public:
    // trace: where trace lines are stamped and logged; null for none (then verbose prints none).
    TerminalObserver(std::ostream& out, std::ostream& err, const TerminalOutput& output, TickClock& clock,
                     SignalWatch& signals, TraceLog* trace = nullptr);
    // A bar left open by an early way out still gets its newline, so the shell prompt starts clean.
    ~TerminalObserver() override;
    TerminalObserver(const TerminalObserver&) = delete;
    TerminalObserver& operator=(const TerminalObserver&) = delete;

    // Shows the reset prompt, unless it is already shown.
    void ShowResetPrompt();
    // A line of the terminal program's own on out or err (ends any bar first). Quiet, the lines for
    // out are left out.
    void PrintLine(const std::string& text, bool toErr);
    // A line of the trace: stamped, logged, and on err when verbose.
    void TraceLine(const std::string& text);

    // A success stores its port in app's settings (a run of one device does; several do not).
    void RememberPortIn(CKRTX_UpdateApp& app) { rememberIn = &app; }

    // ---- JobRunObserver ----
    void OnResetAwaited() override { ShowResetPrompt(); }
    void OnTransferStarting() override { transferring = true; }
    std::string OnUpdated(int port) override;
    void OnWaitEnded(const std::string& text) override { PrintLine(text, true); }

    void OnStatusLine(StatusLine line, const std::string& text) override;
    void OnMessage(const Message& message) override;
    void OnResetPrompt(bool shown) override;
    void OnPageStarted(uint32_t page, uint32_t pageCount) override;
    void OnTrace(const TraceEvent& event) override;
    bool StopRequested() override;

private:
    // Progress is a bar redrawn in place on err (else a line per page, or nothing when quiet).
    bool DrawsBar() const { return output.errIsTerminal && !output.quiet && !output.verbose; }

    std::ostream& out;
    std::ostream& err;
    TerminalOutput output;
    TickClock& clock;
    SignalWatch& signals;
    TraceLog* trace;
    CKRTX_UpdateApp* rememberIn = nullptr;
    ProgressBar bar;
    std::map<StatusLine, std::string> printed;   // last text printed per status line
    bool promptShown = false;
    bool transferring = false;
    bool goesOnTold = false;   // kTransferGoesOnText was printed
};
