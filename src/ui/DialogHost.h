#pragma once
#include "app/Message.h"

#include <string>

// A modal message box: text and title exactly as the window logic gives them (the title is never
// empty here: the window logic puts the application's name in); details carry the system's reason
// when a system error caused the box, and fault the kind of fault, for which the host adds its own
// hint (Qt's detailed text; the expanded information of a Win32 task dialog).
using MessageBoxRequest = Message;

// How a control is drawn: the product line always, the result line while armed, in the bold font
// and dark red; everything else in the default look.
struct ControlStyle {
    bool emphasized = false;   // bold font of the window, text colour RGB(192, 0, 0)
};

// The font the window creates at opening for emphasized controls.
struct FontSpec {
    int pointSizeTenths = 90;
    int weight = 700;
    std::string face = "Microsoft Sans Serif";
};

// The least a window toolkit must give the window logic. Every text a person sees in a window passes
// through here, so the Qt window, the Win32 window and the tests show the same words. Controls are
// named by their ids. (No member is named after a Win32 call that <windows.h> turns into a macro.)
class DialogHost {
public:
    virtual ~DialogHost() = default;

    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual std::string GetItemText(int id) const = 0;
    virtual void EnableItem(int id, bool enable) = 0;
    virtual bool IsItemEnabled(int id) const = 0;
    virtual void ShowItem(int id, bool show) = 0;
    // A tooltip for a control; empty removes it.
    virtual void SetItemToolTip(int id, const std::string& text) = 0;
    // Checks check and clears the other radio buttons first..last; a check outside the range
    // clears them all.
    virtual void CheckRadioButton(int first, int last, int check) = 0;
    // The first checked radio button in first..last, or 0 when none is checked.
    virtual int GetCheckedRadioButton(int first, int last) const = 0;

    // Shows a modal box and returns when the person has closed it. Timer ticks and posted messages
    // may be delivered meanwhile, as with any modal loop.
    virtual void ShowMessageBox(const MessageBoxRequest& request) = 0;
    // Adds the about entry to the system menu (its text has "&&" for one shown "&").
    virtual void AppendSystemMenuAbout(const std::string& text) = 0;
    virtual void EnableSystemMenuItem(unsigned command, bool enable) = 0;
    virtual void ShowAboutDialog() = 0;
    // A system command the window does not handle itself (minimise, move, close...).
    virtual void DefaultSystemCommand(unsigned command) = 0;

    // Places the window (its size unchanged) at x, y of the screen and repaints it.
    virtual void MoveWindow(int x, int y) = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual int WindowWidth() const = 0;
    virtual int WindowHeight() const = 0;
    virtual void SetFont(const FontSpec& font) = 0;

    // Queues a private message for the window; delivered after the running handler returns.
    virtual void PostPrivateMessage(unsigned message) = 0;
    // Starts timer id with the period; returns nonzero on success.
    virtual int SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    // Queues a repaint request and processes exactly one pending message.
    virtual void PostPaintAndPumpMessage() = 0;
    // Invalidates the whole window without erasing and repaints it at once.
    virtual void RepaintNow() = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Ends the modal run.
    virtual void EndDialog(int result) = 0;

    // ---- Optional: what only some hosts use ----
    // Called with every new page the transfer starts (1-based) and the page count, beside the
    // progress line's text, for hosts that draw a bar.
    virtual void ShowProgress(int page, int pageCount)
    {
        (void)page;
        (void)pageCount;
    }
    // True when the person asked to stop a running transfer. A window has no way to ask, so its
    // host keeps the default; a test host may.
    virtual bool StopRequested() const { return false; }
};
