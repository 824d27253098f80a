#pragma once
#include "ui/DialogHost.h"

#include <windows.h>

#include <string>

class CKRTX_UpdateDlg;
class Shell;

// The update window as a Win32 dialog from template 102, and the DialogHost of the window logic. It
// holds no logic of the update: the dialog procedure hands WM_INITDIALOG, the button commands,
// WM_SYSCOMMAND, WM_TIMER, the two private messages, WM_CTLCOLORSTATIC, WM_PAINT while minimised,
// WM_QUERYDRAGICON and WM_DESTROY to the CKRTX_UpdateDlg given by SetDialog, and draws the product
// and result lines as that object's colouring rule says.
//
// Lifetime: the host is made first, then the dialog object with the host, then SetDialog; DoModal
// runs the window on the calling thread. The dialog object's OnDestroy runs once, at WM_DESTROY.
class UpdateDialog : public DialogHost {
public:
    // instance holds the templates and the icon; shell opens the about window's links.
    UpdateDialog(HINSTANCE instance, Shell& shell);
    ~UpdateDialog() override;
    UpdateDialog(const UpdateDialog&) = delete;
    UpdateDialog& operator=(const UpdateDialog&) = delete;

    void SetDialog(CKRTX_UpdateDlg& dialog);
    // Runs the window modally (DialogBoxParamW, no owner) until EndDialog; returns the result given
    // to it, or -1 when the window could not be made.
    INT_PTR DoModal();

    // ---- DialogHost ----
    void SetCaption(const std::string& text) override;
    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) const override;
    void EnableItem(int id, bool enable) override;
    bool IsItemEnabled(int id) const override;
    void ShowItem(int id, bool show) override;
    void SetItemToolTip(int id, const std::string& text) override;
    void CheckRadioButton(int first, int last, int check) override;
    int GetCheckedRadioButton(int first, int last) const override;
    void ShowMessageBox(const MessageBoxRequest& request) override;
    void AppendSystemMenuAbout(const std::string& text) override;
    void EnableSystemMenuItem(unsigned command, bool enable) override;
    void ShowAboutDialog() override;
    void DefaultSystemCommand(unsigned command) override;
    void MoveWindow(int x, int y) override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    int WindowWidth() const override;
    int WindowHeight() const override;
    void SetFont(const FontSpec& font) override;
    void PostPrivateMessage(unsigned message) override;
    int SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    void PostPaintAndPumpMessage() override;
    void RepaintNow() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void EndDialog(int result) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Enter anywhere in the window is the default command, also on a focused push button.
    static LRESULT CALLBACK EnterKeyFilter(int code, WPARAM wParam, LPARAM lParam);

    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    INT_PTR OnCommand(int id, int notification);
    INT_PTR OnSysCommand(WPARAM command);
    INT_PTR OnCtlColorStatic(HDC dc, HWND control);
    void PaintMinimised();
    void OnDpiChanged();
    void OnDestroy();
    // Runs a handler of the window logic, then brings the emphasized lines up to date; nothing once
    // the window is destroyed.
    template <class Handler>
    void Dispatch(Handler handler);
    // Gives the product and result lines the font the colouring rule asks for now, and repaints the
    // ones whose look changed.
    void Restyle(bool force = false);
    void CreateBoldFont();
    HWND Item(int id) const { return GetDlgItem(window, id); }

    HINSTANCE instance;
    Shell& shell;
    CKRTX_UpdateDlg* dlg = nullptr;
    HWND window = nullptr;
    HWND toolTips = nullptr;
    HICON largeIcon = nullptr;
    HICON smallIcon = nullptr;
    HFONT boldFont = nullptr;
    FontSpec boldFontSpec;
    bool productLineEmphasized = false;   // the look each line was given last
    bool resultLineEmphasized = false;
    bool closeEnabled = true;              // the system menu's Close; greyed = the cancel command refused
    bool aboutEnabled = true;
    int waitCursorDepth = 0;
    HCURSOR cursorBeforeWait = nullptr;
    bool destroyed = false;                // OnDestroy ran; nothing more reaches the logic
    HHOOK enterKeyHook = nullptr;
};
