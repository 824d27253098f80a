// The about and contact window on Qt's offscreen platform: texts, layout, placement, the focus rule
// and the links, which act on the left button's press.
#include "gui/AboutWindow.h"
#include "gui/DialogUnits.h"
#include "platform/linux/LinuxShell.h"
#include "tests/gui/UpdateWindowFixture.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FakeProgramOnPath.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "app/ContactInfo.h"
#include "ui/ControlIds.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>


#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A mouse button event sent through the application, as a real click is (focus on click included).
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button)
{
    // The point sits a quarter across and half down the widget, always inside it; for an 80×16
    // label that is (20, 8), which keeps it clear of the right-hand end of short link texts.
    const QPointF local(widget->width() / 4.0, widget->height() / 2.0);
    // A release reports no buttons still held, while a press or double click reports the button
    // itself as held, as the platform would.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    // sendEvent delivers at once through the application's filters, so the caller can check the
    // effect on the next line.
    QApplication::sendEvent(widget, &event);
}

void PressTab(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Backward tabbing is sent as Key_Backtab with Shift still set, the form Qt's focus chain
    // treats as a move to the previous widget.
    const int key = modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

// A missing item gives "<missing>" instead of a null dereference, so the comparison fails and
// names the problem.
std::string Text(const QLabel* label) { return label ? label->text().toStdString() : "<missing>"; }

// The three clickable links, in the order the xdg-open test presses them and expects their lines.
const int kLinkIds[] = {ControlId::kAboutWebLink, ControlId::kAboutSalesLink, ControlId::kAboutSupportLink};

std::string Target(int linkId)
{
    // Both mail links carry the same subject query after the address.
    const std::string subject = "?Subject=Firmware Update Program";
    if (linkId == ControlId::kAboutSalesLink) return std::string("mailto:") + kContactSalesEmail + subject;
    if (linkId == ControlId::kAboutSupportLink) return std::string("mailto:") + kContactSupportEmail + subject;
    // Any other id, the web link included, maps to the web address with an http scheme.
    return std::string("http://") + kContactWebAddress;
}

class AboutWindowGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // Shows the window and makes it the active one, so that it has a keyboard focus.
    void ShowActive(AboutWindow& window)
    {
        window.show();
        window.activateWindow();
        // The offscreen platform activates the window through queued events, so they are pumped
        // before the check.
        QApplication::processEvents();
        ASSERT_TRUE(window.isActiveWindow());
    }

    // Records each target it is asked to open in opened, and launches nothing.
    FakeShell shell;
};

TEST_F(AboutWindowGui, ShowsItsTextsExactly)
{
    AboutWindow window(shell);

    EXPECT_EQ(window.windowTitle().toStdString(), "About Pellacore AT Keyboard Wedge Update");
    EXPECT_EQ(Text(window.Item(1019)), "Pellacore AT Keyboard Wedge Firmware Update");
    EXPECT_EQ(Text(window.Item(1015)), "Version 2.0.0.52");
    EXPECT_EQ(Text(window.Item(1014)), "Released January 26, 2016");
    // The line break is part of the label's text, not a result of word wrapping.
    EXPECT_EQ(Text(window.Item(1018)),
              "This update utility can only be used to update the\nPellacore AT Keyboard Wedge firmware.");
    EXPECT_EQ(Text(window.Item(1013)), "Copyright (C) 2016 Tolvenmark Systems, Inc.");
    EXPECT_EQ(Text(window.Item(1081)), kContactWebAddress);
    EXPECT_EQ(Text(window.Item(1082)), kContactSalesEmail);
    EXPECT_EQ(Text(window.Item(1083)), kContactSupportEmail);
    EXPECT_EQ(window.OkButton()->text().toStdString(), "OK");

    std::vector<std::string> labels;
    for (const QLabel* label : window.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
    // The three address lines are one label, joined by newlines.
    const std::string address =
        std::string(kContactAddressLines[0]) + "\n" + kContactAddressLines[1] + "\n" + kContactAddressLines[2];
    // These are only looked up among all labels, so their order and position are not checked here.
    for (const std::string& fixed : {std::string("Phone:"), std::string(kContactPhone), std::string("FAX:"),
                                     std::string(kContactFax), std::string("Web:"), std::string("Email:"),
                                     std::string("Hours:"), std::string(kContactHours), std::string("Address:"),
                                     address, std::string(kAboutRightsSecondLine)}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), fixed), labels.end()) << fixed;
    }
    const auto groups = window.findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.front()->title().toStdString(), "Contact information: ");
}

TEST_F(AboutWindowGui, HasTheTemplatesFixedSizeAndSitsAQuarterOfTheFreeHeightDown)
{
    AboutWindow window(shell);
    const DialogUnits units(window.font());

    // The template's dialog units are turned into pixels with the window's own font, so the
    // expected pixels follow that font.
    EXPECT_EQ(window.size(), QSize(units.ToPixelsX(318), units.ToPixelsY(241)));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the size is fixed";
    EXPECT_EQ(window.OkButton()->geometry(), units.ToPixels(124, 216, 69, 16));
    EXPECT_EQ(window.Item(1083)->geometry(), units.ToPixels(120, 158, 92, 8));
    EXPECT_EQ(window.Item(1018)->geometry(), units.ToPixels(14, 44, 291, 28));

    const QRect screen = window.screen()->geometry();
    const QSize frame = window.frameGeometry().size();
    // Centred across and a quarter of the free height down, never above or left of the screen's
    // origin: with an 800×600 screen and a 500×400 frame this gives (150, 50).
    EXPECT_EQ(window.pos(), QPoint(std::max(0, (screen.width() - frame.width()) / 2),
                                   std::max(0, (screen.height() - frame.height()) / 4)));
}

TEST_F(AboutWindowGui, TheKeyboardFocusNeverStaysInALink)
{
    AboutWindow window(shell);
    ShowActive(window);
    QPushButton* ok = window.OkButton();
    EXPECT_EQ(QApplication::focusWidget(), ok);

    // Tab and Shift+Tab never stop in a link field.
    for (int i = 0; i < 4; ++i) {
        // Even values of i send Tab and odd values send Shift+Tab, each from wherever the focus is
        // now; the focus must be back on OK after every one.
        PressTab(QApplication::focusWidget(), i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), ok) << "after Tab number " << i + 1;
    }
    for (int id : kLinkIds) {
        QLabel* link = window.Item(id);
        // The links must refuse focus by policy, and a click must also leave the focus where it
        // was.
        EXPECT_EQ(link->focusPolicy(), Qt::NoFocus);
        // A click leaves the focus on OK.
        SendMouse(link, QEvent::MouseButtonPress, Qt::LeftButton);
        SendMouse(link, QEvent::MouseButtonRelease, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), ok) << "after a click on " << id;
        // Focus given by other means moves on to OK at once.
        link->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), ok) << "after focusing " << id;
    }
}

TEST_F(AboutWindowGui, ALinkActsWhenTheLeftButtonGoesDownNotWhenItComesUp)
{
    AboutWindow window(shell);
    ShowActive(window);
    QLabel* web = window.Item(ControlId::kAboutWebLink);

    SendMouse(web, QEvent::MouseButtonPress, Qt::LeftButton);
    // The target is opened before any release arrives.
    EXPECT_EQ(shell.opened, std::vector<std::string>{Target(ControlId::kAboutWebLink)}) << "opened on the press";

    // Releasing, moving, other buttons and the second press of a double click open nothing more.
    SendMouse(web, QEvent::MouseButtonRelease, Qt::LeftButton);
    // A double click arrives as its own event type after the first press and release.
    SendMouse(web, QEvent::MouseButtonDblClick, Qt::LeftButton);
    SendMouse(web, QEvent::MouseButtonRelease, Qt::LeftButton);
    SendMouse(web, QEvent::MouseButtonPress, Qt::RightButton);
    SendMouse(web, QEvent::MouseButtonRelease, Qt::RightButton);
    SendMouse(web, QEvent::MouseButtonPress, Qt::MiddleButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), web->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(web, &move);
    // Only the single left press recorded anything.
    EXPECT_EQ(shell.opened.size(), 1u);
    EXPECT_TRUE(window.isVisible()) << "the window stays open";
}

TEST_F(AboutWindowGui, EachLinkOpensItsTargetThroughXdgOpen)
{
    // A stand-in xdg-open first on PATH that notes what it was asked to open.
    TempDir temp;
    const std::string opened = temp.File("opened.txt");
    // The script appends its first argument as one line to opened.txt, so each open leaves one
    // line in press order.
    const FakeProgramOnPath xdgOpen(temp, "xdg-open", "printf '%s\\n' \"$1\" >> '" + opened + "'\n");

    // The real shell is used here, so each link goes through xdg-open.
    LinuxShell realShell;
    AboutWindow window(realShell);
    ShowActive(window);

    std::vector<std::string> expected;
    for (int id : kLinkIds) {
        SendMouse(window.Item(id), QEvent::MouseButtonPress, Qt::LeftButton);
        expected.push_back(Target(id));
        // The opener runs on its own; wait (bounded) for its line.
        std::vector<std::string> lines;
        // Five seconds bounds the wait, so an opener that never runs fails the test instead of
        // hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (lines.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The file grows between polls, so it is read again from the start and the old lines
            // are dropped.
            lines.clear();
            std::ifstream in(opened);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        // After the n-th press the file must hold exactly the first n targets, in order.
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(AboutWindowGui, OkEscapeAndTheCloseBoxCloseIt)
{
    struct Way {
        const char* what;
        std::function<void(AboutWindow&)> close;
    };
    // Each way is named so that a failure says which one left the window open.
    const Way ways[] = {
        {"OK", [](AboutWindow& w) { w.OkButton()->click(); }},
        {"Escape",
         [](AboutWindow& w) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             // Escape goes to the focused widget, as a key press would, or to the window when
             // nothing has focus.
             QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &w, &escape);
         }},
        {"close box", [](AboutWindow& w) { w.close(); }},
    };
    for (const Way& way : ways) {
        // Each way gets a new window, so one way's close cannot hide another's.
        AboutWindow window(shell);
        ShowActive(window);
        way.close(window);
        // Pending events are pumped so that a close or hide queued by the request has been carried
        // out before visibility is checked.
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible()) << way.what;
    }
}

}  // namespace
