#pragma once
// The Qt application of a test program on the offscreen platform, and the driving of its windows
// as a person would: waiting for a window to be shown, pressing keys.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <functional>
#include <utility>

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
