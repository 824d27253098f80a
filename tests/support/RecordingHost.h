/*
 * Implements DialogHost by storing what each call sets in public maps, lists and counters, and by
 * answering each getter from that stored state. Tests drive CKRTX_UpdateDlg through it and then
 * check texts, enabled and visible state, boxes, timers and the ordered events log. Private
 * messages are only queued, so a test calls DeliverPosted to hand them to the dialog. The
 * stopRequested and onMessageBox hooks let a test act from inside the dialog's calls.
 */
#pragma once
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/DialogHost.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A host that records every text, state, box and message the window logic gives it.
class RecordingHost : public DialogHost {
public:
    // ---- What the window logic set ----
    std::string caption;
    // A later SetItemText for the same id overwrites the text here, while events keeps every one
    // of them.
    std::map<int, std::string> texts;
    std::map<int, bool> enabled;          // absent = enabled (a control starts enabled)
    std::map<int, bool> visible;          // absent = visible
    std::map<int, std::string> toolTips;
    // CheckRadioButton leaves at most one id checked within the range it is given.
    std::set<int> checked;
    std::vector<MessageBoxRequest> boxes;
    std::string aboutMenuText;
    std::map<unsigned, bool> systemMenuEnabled;   // absent = enabled
    int aboutShown = 0;
    std::vector<unsigned> defaultSystemCommands;
    // The coordinates are those of the last MoveWindow; moves counts the calls.
    int movedX = 0, movedY = 0, moves = 0;
    // The size getters return these values unchanged, so a test sets them before the dialog reads
    // them.
    int screenWidth = 1024, screenHeight = 768, windowWidth = 970, windowHeight = 613;
    FontSpec font;
    // First in, first out; DeliverPosted empties it.
    std::deque<unsigned> posted;
    std::map<int, int> timers;            // id -> period
    int timerResult = 1;                  // what SetTimer returns
    int killedTimers = 0;
    int pumps = 0, repaints = 0;
    // Depth rises on Begin and falls on End, so 0 after a run means the calls were balanced;
    // begins counts only the Begins.
    int waitCursorDepth = 0, waitCursorBegins = 0;
    int endResult = -1;                   // -1 until EndDialog
    std::vector<std::string> events;      // "text 1011 ...", "box ...", "enable 2 0", ... in order
    std::vector<std::pair<int, int>> progress;   // (page, page count) of every ShowProgress
    // Holds 0 for a repaint made before any ShowProgress.
    std::vector<int> repaintedPages;             // the page last shown at every RepaintNow
    // Asked by StopRequested; never a stop when unset.
    std::function<bool()> stopRequested;

    // Runs while a box is shown (as a modal loop would deliver timer ticks).
    std::function<void(const MessageBoxRequest&)> onMessageBox;

    // ---- Helpers for tests ----
    bool Enabled(int id) const { auto it = enabled.find(id); return it == enabled.end() || it->second; }
    bool Visible(int id) const { auto it = visible.find(id); return it == visible.end() || it->second; }
    bool MenuEnabled(unsigned command) const
    {
        auto it = systemMenuEnabled.find(command);
        return it == systemMenuEnabled.end() || it->second;
    }
    // An id that was never set reads as empty.
    std::string Text(int id) const { auto it = texts.find(id); return it == texts.end() ? "" : it->second; }
    // Delivers queued private messages to the window, as the host's loop would.
    void DeliverPosted(CKRTX_UpdateDlg& dlg)
    {
        // The loop checks for emptiness before each message, so a message the dialog posts while
        // handling another is delivered in the same call.
        while (!posted.empty()) {
            const unsigned message = posted.front();
            posted.pop_front();
            dlg.OnPostedMessage(message);
        }
    }

    // ---- DialogHost ----
    void SetCaption(const std::string& text) override { caption = text; }
    void SetItemText(int id, const std::string& text) override
    {
        texts[id] = text;
        events.push_back("text " + std::to_string(id) + " " + text);
    }
    // The dialog reads back exactly what it last set, or an empty string.
    std::string GetItemText(int id) const override { return Text(id); }
    void EnableItem(int id, bool enable) override
    {
        enabled[id] = enable;
        events.push_back("enable " + std::to_string(id) + " " + std::to_string(enable));
    }
    bool IsItemEnabled(int id) const override { return Enabled(id); }
    // Not added to events, unlike text and enable changes.
    void ShowItem(int id, bool show) override { visible[id] = show; }
    void SetItemToolTip(int id, const std::string& text) override { toolTips[id] = text; }
    void CheckRadioButton(int first, int last, int check) override
    {
        // The whole range is cleared first, so a check value outside the range leaves nothing
        // checked.
        for (int id = first; id <= last; ++id) checked.erase(id);
        if (check >= first && check <= last) checked.insert(check);
    }
    int GetCheckedRadioButton(int first, int last) const override
    {
        // Returns the lowest checked id in the range, or 0 when none is checked.
        for (int id = first; id <= last; ++id)
            if (checked.count(id)) return id;
        return 0;
    }
    void ShowMessageBox(const MessageBoxRequest& request) override
    {
        // The box is recorded before the hook runs, so onMessageBox already finds it in boxes.
        boxes.push_back(request);
        events.push_back("box " + request.text);
        if (onMessageBox) onMessageBox(request);
    }
    void AppendSystemMenuAbout(const std::string& text) override { aboutMenuText = text; }
    void EnableSystemMenuItem(unsigned command, bool enable) override
    {
        systemMenuEnabled[command] = enable;
    }
    void ShowAboutDialog() override { ++aboutShown; }
    void DefaultSystemCommand(unsigned command) override { defaultSystemCommands.push_back(command); }
    void MoveWindow(int x, int y) override
    {
        movedX = x;
        movedY = y;
        ++moves;
    }
    int ScreenWidth() const override { return screenWidth; }
    int ScreenHeight() const override { return screenHeight; }
    int WindowWidth() const override { return windowWidth; }
    int WindowHeight() const override { return windowHeight; }
    void SetFont(const FontSpec& requested) override { font = requested; }
    void PostPrivateMessage(unsigned message) override
    {
        posted.push_back(message);
        events.push_back("post " + std::to_string(message));
    }
    int SetTimer(int id, int periodMs) override
    {
        // With timerResult 0 the call fails and the timer is not recorded; any other value records
        // the period under its id.
        if (timerResult != 0) timers[id] = periodMs;
        return timerResult;
    }
    void KillTimer(int id) override
    {
        // Counted even when no timer with that id was recorded.
        timers.erase(id);
        ++killedTimers;
    }
    void PostPaintAndPumpMessage() override { ++pumps; }
    void RepaintNow() override
    {
        ++repaints;
        // Records the page of the latest ShowProgress at the moment of the repaint.
        repaintedPages.push_back(progress.empty() ? 0 : progress.back().first);
    }
    void BeginWaitCursor() override
    {
        ++waitCursorDepth;
        ++waitCursorBegins;
    }
    // Decremented with no floor, so an unmatched End shows as a negative depth.
    void EndWaitCursor() override { --waitCursorDepth; }
    void EndDialog(int result) override { endResult = result; }
    void ShowProgress(int page, int pageCount) override { progress.push_back({page, pageCount}); }
    // False when no hook is set.
    bool StopRequested() const override { return stopRequested && stopRequested(); }
};
