#pragma once
#include "ui/DialogHost.h"

#include <QDialog>
#include <QFont>
#include <QMap>

class CKRTX_UpdateDlg;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QMenu;
class Shell;

// The update window in Qt Widgets: the controls of the window's template, each found by its control
// id (object name "control_<id>", property "controlId"), and a DialogHost for the window logic. It
// holds no logic of the update: every button, key, menu entry, timer tick and posted message goes
// to the CKRTX_UpdateDlg given by SetDialog, and the emphasized look of the product and result
// lines is asked of it after every handler and every text change.
//
// Lifetime: the window is made first, then the dialog object with the window as its host, then
// SetDialog. The dialog object's OnDestroy runs once, when the modal run ends (done) or, if the run
// never ended, when the window is destroyed; the dialog object must still exist then.
class UpdateWindow : public QDialog, public DialogHost {
    Q_OBJECT

public:
    // The template's size in dialog units of the window font.
    static constexpr int kWidthDlu = 647;
    static constexpr int kHeightDlu = 377;

    // shell opens the links of the about window.
    explicit UpdateWindow(Shell& shell, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    void SetDialog(CKRTX_UpdateDlg& dialog);
    // Runs the opening (OnInitDialog) while the window is still hidden, then the modal run; returns
    // the result given to EndDialog. Blocks until the window is closed.
    int DoModal();
    // The opening alone (once), for hosts and tests that show the window themselves.
    void InitDialog();

    // The widget of a control id, null for an unknown id.
    QWidget* Item(int id) const { return items.value(id, nullptr); }
    // The window's system menu (shown as its context menu, without a loop of its own).
    QMenu* SystemMenu() const { return systemMenu; }
    // Applies the window logic's colouring rule to the product and result lines.
    void Restyle();
    // Escape and the close box: the cancel command, unless the system menu's Close is greyed.
    void RequestClose();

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

    // ---- QDialog ----
    void done(int result) override;
    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void CreateControls();
    void AddItem(int id, QWidget* widget);
    QAbstractButton* Button(int id) const;
    void OnSystemMenuCommand(unsigned command);
    // Runs a handler of the window logic, then restyles; nothing once the window is destroyed.
    template <class Handler>
    void Dispatch(Handler handler);
    void Destroy();

    Shell& shell;
    CKRTX_UpdateDlg* dlg = nullptr;
    QMap<int, QWidget*> items;
    QButtonGroup* portChoices = nullptr;
    QMenu* systemMenu = nullptr;
    QAction* closeAction = nullptr;
    QAction* aboutAction = nullptr;
    QFont emphasisFont;
    QMap<int, int> timers;   // the logic's timer id -> Qt's timer id
    bool closeEnabled = true;    // the system menu's Close; greyed = close requests refused
    bool aboutEnabled = true;
    bool opened = false;         // InitDialog ran
    bool destroyed = false;      // OnDestroy ran; nothing more reaches the logic
};
