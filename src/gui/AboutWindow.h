#pragma once
#include "ui/CAboutDlg.h"

#include <QDialog>

#include <map>
#include <string>

class QLabel;
class QPushButton;
class QWidget;
class Shell;

// The about and contact window: a fixed-size modal dialog laid out from its template in dialog
// units, hosting CAboutDlg. Its three links act on the left button's press and never take the
// keyboard focus, which stays on OK. OK, Escape and the close box close it.
class AboutWindow : public QDialog, private AboutHost {
public:
    // Builds the window and runs the logic's opening (texts and place); shell opens the links.
    explicit AboutWindow(Shell& shell, QWidget* parent = nullptr);

    // The control with a template id (1013..1019, 1081..1083), or null.
    QLabel* Item(int id) const;
    QPushButton* OkButton() const { return okButton; }

    // The template's size in dialog units.
    static constexpr int kWidthDlu = 318;
    static constexpr int kHeightDlu = 241;

private:
    void CreateControls();

    // AboutHost
    void SetCaption(const std::string& text) override;
    void SetItemText(int id, const std::string& text) override;
    void MoveWindow(int x, int y) override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    int WindowWidth() const override;
    int WindowHeight() const override;
    void FocusOk() override;

    CAboutDlg dlg;
    std::map<int, QLabel*> items;
    QPushButton* okButton = nullptr;
};

// Shows the about window modally over parent and returns when it is closed. The update window calls
// this for both its context-menu entry and its "Contact Information" button.
void ShowAboutWindow(QWidget* parent, Shell& shell);
