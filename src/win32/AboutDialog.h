#pragma once
#include "ui/CAboutDlg.h"

#include <windows.h>

#include <string>

class Shell;

// The about and contact window as a Win32 dialog from template 100, and the AboutHost of CAboutDlg.
// Its three links are read-only rich edit fields (version 2) that report the mouse over their text
// (EN_LINK) to the logic, which opens a link on the left button's press; a link field that gets the
// keyboard focus (EN_SETFOCUS) hands it to OK. OK, Escape and the close box end the window.
class AboutDialog : private AboutHost {
public:
    AboutDialog(HINSTANCE instance, Shell& shell);
    AboutDialog(const AboutDialog&) = delete;
    AboutDialog& operator=(const AboutDialog&) = delete;

    // Runs the window modally over owner; returns when it is closed.
    void DoModal(HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    INT_PTR OnNotify(const NMHDR& header);
    // Gives a link field's whole text the link effect and asks it for link notifications.
    void MakeLink(HWND field);

    // ---- AboutHost ----
    void SetCaption(const std::string& text) override;
    void SetItemText(int id, const std::string& text) override;
    void MoveWindow(int x, int y) override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    int WindowWidth() const override;
    int WindowHeight() const override;
    void FocusOk() override;

    HINSTANCE instance;
    CAboutDlg dlg;
    HWND window = nullptr;
};

// Loads the rich edit control (version 2) that the link fields are; the first call loads it, later ones
// find it loaded. False when the system has none.
bool LoadRichEditControl();

// Shows the about window modally over owner. The update window calls this for both its system menu
// entry and its "Contact Information" button.
void ShowAboutWindow(HINSTANCE instance, HWND owner, Shell& shell);
