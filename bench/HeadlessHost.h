#pragma once
#include "ui/DialogHost.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

// The least host that runs the window logic with nothing on screen: it keeps texts, enabled
// states and the checked choice, records the last message box, queues posted messages for the
// caller's loop and tells the caller of each new page. Timers are the caller's loop too.
class HeadlessHost : public DialogHost {
public:
    std::map<int, std::string> texts;
    std::map<int, bool> disabled;
    int checked = 0;
    std::deque<unsigned> posted;
    std::optional<MessageBoxRequest> lastBox;
    std::function<void(int page, int pageCount)> onProgress;

    void SetCaption(const std::string&) override {}
    void SetItemText(int id, const std::string& text) override { texts[id] = text; }
    std::string GetItemText(int id) const override { return texts.count(id) ? texts.at(id) : ""; }
    void EnableItem(int id, bool enable) override { disabled[id] = !enable; }
    bool IsItemEnabled(int id) const override { return !disabled.count(id) || !disabled.at(id); }
    void ShowItem(int, bool) override {}
    void SetItemToolTip(int, const std::string&) override {}
    void CheckRadioButton(int first, int last, int check) override { checked = check >= first && check <= last ? check : 0; }
    int GetCheckedRadioButton(int first, int last) const override { return checked >= first && checked <= last ? checked : 0; }
    void MessageBox(const MessageBoxRequest& request) override { lastBox = request; }
    void AppendSystemMenuAbout(const std::string&) override {}
    void EnableSystemMenuItem(unsigned, bool) override {}
    void ShowAboutDialog() override {}
    void DefaultSystemCommand(unsigned) override {}
    void MoveWindow(int, int) override {}
    int ScreenWidth() const override { return 1024; }
    int ScreenHeight() const override { return 768; }
    int WindowWidth() const override { return 970; }
    int WindowHeight() const override { return 613; }
    void SetFont(const FontSpec&) override {}
    void PostMessage(unsigned message) override { posted.push_back(message); }
    int SetTimer(int, int) override { return 1; }
    void KillTimer(int) override {}
    void PostPaintAndPumpMessage() override {}
    void RepaintNow() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void EndDialog(int) override {}
    void ShowProgress(int page, int pageCount) override
    {
        if (onProgress) onProgress(page, pageCount);
    }
};
