#pragma once
#include "cli/ProgressBar.h"
#include "ui/DialogHost.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CKRTX_UpdateDlg;
class SignalWatch;
class TickClock;

// The update window hosted on a terminal. It keeps the window's control state (texts, enabled,
// checks) so the window logic reads back what it wrote, queues posted messages, runs timer 10 from
// its own small loop, and shows what a person needs to see:
// - the firmware file, firmware version and boot loader version lines on out, each time their text
//   changes and is not empty;
// - the reset prompt once while the update is armed (the window blinks it; a terminal does not);
// - progress on err: a bar redrawn in place when err is a terminal, else the progress line's
//   "Sending firmware page ..." text once per page;
// - the success box's text on out; any other box's text on err, followed by its details.
class TerminalHost : public DialogHost {
public:
    TerminalHost(std::ostream& out, std::ostream& err, bool errIsTerminal, TickClock& clock,
                 SignalWatch& signals);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // The window whose timer ticks and posted messages this host delivers.
    void Attach(CKRTX_UpdateDlg& window) { dlg = &window; }

    // ---- The host's loop ----
    enum class Wake { Timer, Signal, Deadline };
    // Sleeps in poll() until timer 10 is due (Timer), a signal arrives (Signal) or the tick
    // deadlineMs is reached (Deadline, only when given). Delivers nothing itself.
    Wake WaitForEvent(std::optional<uint32_t> deadlineMs);
    // Delivers the timer tick to the window (OnTimer) and schedules the next.
    void DeliverTimer();
    // Delivers queued private messages one after the other, as the window's loop would after the
    // running handler returned. Returns the messages delivered, in order.
    std::vector<unsigned> DeliverPosted();
    // Shows text as the reset prompt, unless it is already shown.
    void ShowResetPrompt(const std::string& text);
    // A line of the terminal front end's own on out or err (ends any bar first).
    void PrintLine(const std::string& text, bool toErr);
    // The tick clock's time, in milliseconds.
    uint32_t NowMs() const;

    // ---- What the window logic left, for working out the outcome ----
    const std::vector<MessageBoxRequest>& Boxes() const { return boxes; }
    int EndResult() const { return endResult; }

    // ---- DialogHost ----
    void SetCaption(const std::string& text) override { caption = text; }
    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) const override;
    void EnableItem(int id, bool enable) override { enabled[id] = enable; }
    bool IsItemEnabled(int id) const override;
    void ShowItem(int id, bool show) override { visible[id] = show; }
    void SetItemToolTip(int, const std::string&) override {}
    void CheckRadioButton(int first, int last, int check) override;
    int GetCheckedRadioButton(int first, int last) const override;
    void MessageBox(const MessageBoxRequest& request) override;
    void AppendSystemMenuAbout(const std::string&) override {}
    void EnableSystemMenuItem(unsigned, bool) override {}
    void ShowAboutDialog() override {}
    void DefaultSystemCommand(unsigned) override {}
    void MoveWindow(int, int) override {}
    int ScreenWidth() const override { return 0; }
    int ScreenHeight() const override { return 0; }
    int WindowWidth() const override { return 0; }
    int WindowHeight() const override { return 0; }
    void SetFont(const FontSpec&) override {}
    void PostMessage(unsigned message) override { posted.push_back(message); }
    int SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    // Notes a pending signal, then delivers one posted message, or the timer tick when it is due.
    void PostPaintAndPumpMessage() override;
    void RepaintNow() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void EndDialog(int result) override { endResult = result; }
    void ShowProgress(int page, int pageCount) override;
    bool StopRequested() const override;

private:
    void EndBar();

    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
    TickClock& clock;
    SignalWatch& signals;
    CKRTX_UpdateDlg* dlg = nullptr;
    ProgressBar bar;

    std::string caption;
    std::map<int, std::string> texts;
    std::map<int, std::string> printed;   // last text printed per status line
    std::map<int, bool> enabled;          // absent = enabled, as a control starts
    std::map<int, bool> visible;
    std::set<int> checked;
    std::string promptShown;
    std::vector<MessageBoxRequest> boxes;
    std::deque<unsigned> posted;
    std::optional<int> timerPeriodMs;     // timer 10, while it runs
    uint32_t nextTickMs = 0;
    int endResult = -1;                   // -1 until EndDialog
};
