#include "cli/TerminalHost.h"

#include "cli/SignalWatch.h"
#include "platform/TickClock.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ControlIds.h"

#include <cerrno>
#include <climits>
#include <ostream>
#include <poll.h>

namespace {
// Milliseconds from now until tick, 0 when it has passed (ticks wrap: compared by difference).
uint32_t MsUntil(uint32_t tick, uint32_t now)
{
    const auto diff = static_cast<int32_t>(tick - now);
    return diff > 0 ? static_cast<uint32_t>(diff) : 0;
}
}  // namespace

TerminalHost::TerminalHost(std::ostream& out, std::ostream& err, bool errIsTerminal, TickClock& clock,
                           SignalWatch& signals)
    : out(out), err(err), errIsTerminal(errIsTerminal), clock(clock), signals(signals), bar(err)
{
}

// A bar left open by an early way out still gets its newline, so the shell prompt starts clean.
TerminalHost::~TerminalHost()
{
    EndBar();
}

TerminalHost::Wake TerminalHost::WaitForEvent(std::optional<uint32_t> deadlineMs)
{
    for (;;) {
        if (signals.Drain()) return Wake::Signal;
        const uint32_t now = clock.Now();
        uint32_t waitMs = UINT32_MAX;
        if (timerPeriodMs) {
            waitMs = MsUntil(nextTickMs, now);
            if (waitMs == 0) return Wake::Timer;
        }
        if (deadlineMs) {
            const uint32_t toDeadline = MsUntil(*deadlineMs, now);
            if (toDeadline == 0) return Wake::Deadline;
            if (toDeadline < waitMs) waitMs = toDeadline;
        }
        pollfd watched{signals.Fd(), POLLIN, 0};
        const int timeout = waitMs > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(waitMs);
        // An interrupted poll (EINTR) goes round again: the pipe then holds the signal's byte.
        (void)poll(&watched, 1, timeout);
    }
}

void TerminalHost::DeliverTimer()
{
    if (!timerPeriodMs) return;
    const uint32_t now = clock.Now();
    nextTickMs += static_cast<uint32_t>(*timerPeriodMs);
    // A tick that came late (a long handler) is not made up: ticks do not pile up, as window
    // timers do not.
    if (MsUntil(nextTickMs, now) == 0) nextTickMs = now + static_cast<uint32_t>(*timerPeriodMs);
    if (dlg) dlg->OnTimer(kPollTimerId);
}

std::vector<unsigned> TerminalHost::DeliverPosted()
{
    std::vector<unsigned> delivered;
    while (!posted.empty()) {
        const unsigned message = posted.front();
        posted.pop_front();
        delivered.push_back(message);
        if (dlg) dlg->OnPostedMessage(message);
    }
    return delivered;
}

void TerminalHost::PostPaintAndPumpMessage()
{
    signals.Drain();   // the signal stays noted: StopRequested() reads it
    if (!posted.empty()) {
        const unsigned message = posted.front();
        posted.pop_front();
        if (dlg) dlg->OnPostedMessage(message);
        return;
    }
    if (timerPeriodMs && MsUntil(nextTickMs, clock.Now()) == 0) DeliverTimer();
}

uint32_t TerminalHost::NowMs() const
{
    return clock.Now();
}

bool TerminalHost::StopRequested() const
{
    return signals.Received();
}

void TerminalHost::ShowResetPrompt(const std::string& text)
{
    if (text.empty() || text == promptShown) return;
    PrintLine(text, false);
    promptShown = text;
}

void TerminalHost::PrintLine(const std::string& text, bool toErr)
{
    EndBar();
    std::ostream& stream = toErr ? err : out;
    stream << text << '\n' << std::flush;
}

void TerminalHost::EndBar()
{
    bar.Finish();
}

void TerminalHost::SetItemText(int id, const std::string& text)
{
    texts[id] = text;
    switch (id) {
    case ControlId::kFirmwareFileLine:
    case ControlId::kFirmwareVersionLine:
    case ControlId::kBootLoaderVersionLine:
        if (!text.empty() && printed[id] != text) {
            PrintLine(text, false);
            printed[id] = text;
        }
        break;
    case ControlId::kProgressLine:
        // On a terminal the bar shows the same (ShowProgress); elsewhere one line per page.
        if (!errIsTerminal && !text.empty() && printed[id] != text) {
            PrintLine(text, true);
            printed[id] = text;
        }
        break;
    case ControlId::kResultLine:
        // The window blinks the reset prompt here while armed; the terminal shows it once.
        if (dlg && dlg->updateArmed == 1) ShowResetPrompt(text);
        break;
    default:
        break;
    }
}

std::string TerminalHost::GetItemText(int id) const
{
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

bool TerminalHost::IsItemEnabled(int id) const
{
    const auto it = enabled.find(id);
    return it == enabled.end() || it->second;
}

void TerminalHost::CheckRadioButton(int first, int last, int check)
{
    for (int id = first; id <= last; ++id) checked.erase(id);
    if (check >= first && check <= last) checked.insert(check);
}

int TerminalHost::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (checked.count(id)) return id;
    return 0;
}

void TerminalHost::MessageBox(const MessageBoxRequest& request)
{
    boxes.push_back(request);
    if (request.icon == MessageIcon::Information) {
        PrintLine(request.text, false);
        return;
    }
    PrintLine(request.text, true);
    if (!request.details.empty()) PrintLine(request.details, true);
}

int TerminalHost::SetTimer(int, int periodMs)
{
    if (periodMs <= 0) return 0;
    timerPeriodMs = periodMs;
    nextTickMs = clock.Now() + static_cast<uint32_t>(periodMs);
    return 1;
}

void TerminalHost::KillTimer(int)
{
    timerPeriodMs.reset();
}

void TerminalHost::ShowProgress(int page, int pageCount)
{
    if (errIsTerminal) bar.Show(page, pageCount, clock.Now());
}
