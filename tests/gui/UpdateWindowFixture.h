#pragma once
// A real update window on Qt's offscreen platform, hosting the real window logic against the fakes
// of the machine, with a usable firmware description and two installed ports (COM1 and COM3).
#include "app/CKRTX_UpdateApp.h"
#include "gui/UpdateWindow.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// One QApplication for the whole test program; it lives until the process ends.
inline void EnsureApplication()
{
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Calls act with the widget that find returns once it is visible; polls from whatever event loop
// runs meanwhile (a modal window's, a menu's). Gives up with a failure after kShowWaitMs.
inline void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
{
    constexpr int kShowWaitMs = 10000;
    constexpr int kPollMs = 5;
    auto* poll = new QTimer;
    auto* since = new QElapsedTimer;
    since->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* shown = find();
        const bool found = shown && shown->isVisible();
        if (!found && since->elapsed() < kShowWaitMs) return;
        poll->stop();
        poll->deleteLater();
        delete since;
        if (found)
            act(shown);
        else
            ADD_FAILURE() << "the awaited window was not shown";
    });
    poll->start(kPollMs);
}

// Calls act with the first modal window other than except once it is shown.
inline void OnNextModal(QWidget* except, std::function<void(QWidget*)> act)
{
    WhenShown(
        [except]() -> QWidget* {
            QWidget* modal = QApplication::activeModalWidget();
            return modal == except ? nullptr : modal;
        },
        std::move(act));
}

// A key press and release sent to the widget, as the keyboard would send them.
inline void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class UpdateWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    UpdateWindowFixture()
    {
        window->SetDialog(dlg);
        dlg.programDir = dir.Dir();
        dlg.tempDir = dir.Dir();
        dir.Write("Pellacore_AT.txt", "2.0.0.52\r\nPellacore_AT.bin\r\n");
        dir.Write("Pellacore_AT.bin", std::string(1500, '\x5A'));
        world.ports.Install({"COM1", "COM3"});
    }
    // The window ends before the logic it calls into.
    ~UpdateWindowFixture() override { window.reset(); }

    template <class W = QWidget>
    W* Item(int id) const
    {
        return qobject_cast<W*>(window->Item(id));
    }

    FakeWorld world;
    TempDir dir;
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    std::unique_ptr<UpdateWindow> window = std::make_unique<UpdateWindow>(world.shell);
    CKRTX_UpdateDlg dlg{app, world.platform, *window};
};
