// The Qt update window's keys, close requests, system menu, message boxes, timer and posted
// messages, each carried to the real window logic.
#include "serial/PortHandoff.h"
#include "tests/gui/UpdateWindowFixture.h"
#include "tests/support/ScriptedBootLoader.h"
#include "tests/support/ExpectedTexts.h"
#include "ui/ControlIds.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

class Events : public UpdateWindowFixture {
protected:
    // Runs the window modally, calls during from inside the run, and returns the run's result; a
    // run still going after kRunLimitMs is ended with -1 so that a fault fails instead of hanging.
    int RunModal(std::function<void()> during)
    {
        constexpr int kRunLimitMs = 10000;
        QTimer::singleShot(0, window.get(), during);
        QTimer::singleShot(kRunLimitMs, window.get(), [this] {
            if (window->isVisible()) window->done(-1);
        });
        return window->DoModal();
    }

    // Opens the window and arms the reset wait on COM1 through the Begin Update button.
    FakeSerialDevice& OpenAndArm()
    {
        FakeSerialDevice& device = world.serial.Attach(1);
        window->InitDialog();
        window->show();
        Item<QPushButton>(ControlId::kBeginUpdate)->click();
        EXPECT_TRUE(dlg.State().updateArmed);
        EXPECT_TRUE(device.isOpen);
        return device;
    }

    QWidget* FocusOrWindow() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : window.get();
    }

    QAction* AboutAction() const { return window->SystemMenu()->actions().value(2); }
    QAction* CloseAction() const { return window->SystemMenu()->actions().value(0); }
};

TEST_F(Events, EnterNeverClosesTheWindow)
{
    FakeSerialDevice& device = world.serial.Attach(1);
    window->InitDialog();
    window->show();

    // On the focused Done button, on a port choice and on the window itself.
    for (QWidget* target : {window->Item(ControlId::kDone), window->Item(ControlId::kFirstPortChoice),
                            static_cast<QWidget*>(window.get())}) {
        PressKey(target, Qt::Key_Return);
        PressKey(target, Qt::Key_Enter);
    }
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(device.isOpen) << "Enter started an update";
    EXPECT_FALSE(dlg.State().updateArmed);
    EXPECT_EQ(window->result(), 0);
}

// Escape, the close box and Done while idle end the run with the cancel result and stop the timer;
// after an update that borrowed the companion's port, nothing is handed back twice.
struct CloseRequest {
    const char* name;
    std::function<void(UpdateWindow&)> make;
};
const CloseRequest kCloseRequests[] = {
    {"Escape",
     [](UpdateWindow& w) {
         QWidget* focus = QApplication::focusWidget();
         PressKey(focus ? focus : &w, Qt::Key_Escape);
     }},
    {"CloseBox", [](UpdateWindow& w) { w.close(); }},
    {"Done", [](UpdateWindow& w) { qobject_cast<QPushButton*>(w.Item(ControlId::kDone))->click(); }},
};

class IdleClose : public Events, public ::testing::WithParamInterface<CloseRequest> {};

TEST_P(IdleClose, EndsTheRunWithTheCancelResultAndStopsTheTimer)
{
    FakeSerialDevice& device = world.serial.Attach(1);
    world.windows.windows = {{7, true, "Tolvenmark Serial Test Program"}};
    world.serial.failuresLeft[1] = 1;   // the companion holds COM1 until it is asked
    auto* dispatcher = QAbstractEventDispatcher::instance();

    const int result = RunModal([&] {
        EXPECT_EQ(dispatcher->registeredTimers(window.get()).size(), 1);
        Item<QPushButton>(ControlId::kBeginUpdate)->click();   // borrows COM1 and arms
        ASSERT_EQ(dlg.State().releasedPort, 1);
        Item<QPushButton>(ControlId::kBeginUpdate)->click();   // Cancel Update gives it back
        ASSERT_EQ(dlg.State().releasedPort, -1);
        world.windows.posted.clear();
        GetParam().make(*window);
    });

    EXPECT_EQ(result, 2);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(device.isOpen);
    EXPECT_FALSE(dlg.State().portOpen);
    EXPECT_TRUE(world.windows.posted.empty()) << "the port was handed back twice";
    // The window's end stopped timer 10.
    EXPECT_TRUE(dispatcher->registeredTimers(window.get()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Requests, IdleClose, ::testing::ValuesIn(kCloseRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Events, WhileTheResetWaitIsArmedEscapeTheCloseBoxAndTheMenuAreRefused)
{
    FakeSerialDevice& device = OpenAndArm();
    EXPECT_FALSE(CloseAction()->isEnabled());
    EXPECT_FALSE(AboutAction()->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(ControlId::kDone)->isEnabled());

    PressKey(FocusOrWindow(), Qt::Key_Escape);
    PressKey(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->close());
    window->reject();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(device.isOpen);
    EXPECT_TRUE(dlg.State().updateArmed);

    // Cancel Update gives the window back; Escape closes it again.
    Item<QPushButton>(ControlId::kBeginUpdate)->click();
    EXPECT_TRUE(CloseAction()->isEnabled());
    EXPECT_TRUE(AboutAction()->isEnabled());
    PressKey(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), 2);
}

TEST_F(Events, SystemMenuHoldsCloseAndTheAboutEntryWithOneAmpersandShown)
{
    const int result = RunModal([&] {
        const QList<QAction*> entries = window->SystemMenu()->actions();
        ASSERT_EQ(entries.size(), 3);
        EXPECT_EQ(entries[0]->text(), "Close");
        EXPECT_TRUE(entries[1]->isSeparator());
        EXPECT_EQ(entries[2]->text(), "About Pellacore AT Keyboard Wedge Update && Contact Information...");
        // What the menu draws: "&&" becomes one "&" and is no mnemonic.
        EXPECT_EQ(QAction(entries[2]->text()).iconText(),
                  "About Pellacore AT Keyboard Wedge Update & Contact Information");

        // The about entry shows the about window modally over this one.
        QWidget* aboutShown = nullptr;
        OnNextModal(window.get(), [&](QWidget* about) {
            aboutShown = about;
            EXPECT_EQ(about->parentWidget(), window.get());
            about->close();
        });
        AboutAction()->trigger();
        EXPECT_NE(aboutShown, nullptr);

        // So does Contact Information.
        aboutShown = nullptr;
        OnNextModal(window.get(), [&](QWidget* about) {
            aboutShown = about;
            about->close();
        });
        Item<QPushButton>(ControlId::kContactInformation)->click();
        EXPECT_NE(aboutShown, nullptr);

        // Greying follows the logic's requests.
        window->EnableSystemMenuItem(SystemCommand::kAbout, false);
        EXPECT_FALSE(AboutAction()->isEnabled());
        EXPECT_TRUE(CloseAction()->isEnabled());
        window->EnableSystemMenuItem(SystemCommand::kAbout, true);
        window->EnableSystemMenuItem(SystemCommand::kClose, false);
        EXPECT_TRUE(AboutAction()->isEnabled());
        EXPECT_FALSE(CloseAction()->isEnabled());
        window->EnableSystemMenuItem(SystemCommand::kClose, true);

        // The window's context menu is that menu, open once the request has been handled; its
        // Close ends the run. Should the menu run a loop of its own, the timer closes it from
        // there, so that the test fails instead of hanging.
        auto ranItsOwnLoop = std::make_shared<bool>(false);
        QTimer::singleShot(0, window.get(), [ranItsOwnLoop] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                *ranItsOwnLoop = true;
                popup->close();
            }
        });
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20), window->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(window.get(), &request);
        EXPECT_FALSE(*ranItsOwnLoop);
        EXPECT_EQ(QApplication::activePopupWidget(), window->SystemMenu());
        window->SystemMenu()->close();
        EXPECT_TRUE(window->isVisible());
        CloseAction()->trigger();
    });
    EXPECT_EQ(result, 2);
}

// A context menu asked for while pages go out (a right click on the window or on a control, or the
// menu key) arrives through the one message each page lets through. The transfer goes on with the
// menu open: a boot loader left waiting for its next page may give up.
struct MenuRequest {
    const char* name;
    int controlId;   // 0: the window itself
    QContextMenuEvent::Reason reason;
};
const MenuRequest kMenuRequests[] = {
    {"RightClickOnTheWindow", 0, QContextMenuEvent::Mouse},
    {"RightClickOnTheProgressLine", ControlId::kProgressLine, QContextMenuEvent::Mouse},
    {"MenuKey", 0, QContextMenuEvent::Keyboard},
};

void PrintTo(const MenuRequest& request, std::ostream* out) { *out << request.name; }

class MenuDuringTransfer : public Events, public ::testing::WithParamInterface<MenuRequest> {};

TEST_P(MenuDuringTransfer, ThePagesAfterTheRequestGoOutWithTheMenuOpen)
{
    // The fixture's firmware of 1500 bytes is three pages.
    constexpr size_t kPages = 3;
    // Far above the second or so a run takes; a run that never ends fails instead of hanging.
    constexpr int kRunLimitMs = 60000;
    constexpr int kWatchPollMs = 5;

    FakeSerialDevice& device = OpenAndArm();
    ScriptedBootLoader loader(device);
    QWidget* target = GetParam().controlId ? window->Item(GetParam().controlId) : window.get();

    int transferLoopLevel = -1;   // the event loop level the pages go out at
    size_t framesWithMenuShown = 0;
    bool held = false;
    device.onWrite = [&, play = device.onWrite](FakeSerialDevice& d, const std::vector<uint8_t>& bytes) {
        const size_t before = loader.frames.size();
        play(d, bytes);
        if (loader.frames.size() == before) return;
        if (window->SystemMenu()->isVisible()) ++framesWithMenuShown;
        if (before == 0) {
            // The request waits in the queue for the next page's message.
            transferLoopLevel = QThread::currentThread()->loopLevel();
            const QPoint at = target->rect().center();
            QCoreApplication::postEvent(target,
                                        new QContextMenuEvent(GetParam().reason, at, target->mapToGlobal(at)));
        }
    };
    // An event loop run deeper than the pages while pages remain holds the transfer; the person
    // would have to close the menu to let it go on, and so does this watch, so that the run ends.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (transferLoopLevel < 0 || loader.frames.size() >= kPages) return;
        if (QThread::currentThread()->loopLevel() <= transferLoopLevel) return;
        held = true;
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    watch.start(kWatchPollMs);

    // The reset is answered at the first poll of timer 10; the run ends when the box that ends the
    // transfer has been closed.
    QEventLoop run;
    OnNextModal(window.get(), [&](QWidget* box) {
        box->close();
        run.quit();
    });
    QTimer::singleShot(kRunLimitMs, &run, &QEventLoop::quit);
    run.exec();
    watch.stop();

    EXPECT_FALSE(held) << "a loop of its own ran inside the transfer's page";
    ASSERT_EQ(loader.frames.size(), kPages);
    EXPECT_EQ(framesWithMenuShown, kPages - 1);
    ASSERT_TRUE(dlg.State().lastOutcome.has_value());
    EXPECT_EQ(dlg.State().lastOutcome->end, UpdateEnd::Updated);
    window->SystemMenu()->close();
}

INSTANTIATE_TEST_SUITE_P(Requests, MenuDuringTransfer, ::testing::ValuesIn(kMenuRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Events, MessageBoxShowsTitleTextIconAndDetailsModallyOverTheWindow)
{
    struct Case {
        MessageBoxRequest request;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {{"Unable to open serial port COM3     ", Expected::kErrorTitle, MessageIcon::Exclamation,
          "Permission denied (/dev/ttyUSB0)\n\nAdd yourself to the dialout group."},
         QMessageBox::Warning},
        {{"Firmware update complete.     \n     Line two", Expected::kCompleteTitle, MessageIcon::Information, ""},
         QMessageBox::Information},
        {{"A & B", "pellacore-update", MessageIcon::None, ""}, QMessageBox::NoIcon},
    };
    window->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.title);
        bool seen = false;
        OnNextModal(window.get(), [&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->windowTitle().toStdString(), c.request.title);
            EXPECT_EQ(box->text().toStdString(), c.request.text);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->detailedText().toStdString(), c.request.details);
            EXPECT_EQ(box->parentWidget(), window.get());
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        window->ShowMessageBox(c.request);
        EXPECT_TRUE(seen);
    }
}

TEST_F(Events, AnUnusableDescriptionIsReportedBeforeTheWindowShows)
{
    std::filesystem::remove(dir.File("Pellacore_AT.txt"));
    bool seen = false;
    OnNextModal(window.get(), [&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(box->windowTitle(), Expected::kFirmwareBoxTitle);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->text().toStdString(), "Unable to open the firmware description file:     \n     " +
                                                 dir.File("Pellacore_AT.txt") +
                                                 "     \n\nFirmware update wil be disabled.");
        EXPECT_FALSE(box->detailedText().isEmpty());
        box->button(QMessageBox::Ok)->click();
    });
    window->InitDialog();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Item<QLabel>(ControlId::kFirmwareFileLine)->text(), "Firmware file  =");
    EXPECT_EQ(Item<QLabel>(ControlId::kFirmwareVersionLine)->text(), "Firmware version  =  ");
    EXPECT_FALSE(Item<QPushButton>(ControlId::kBeginUpdate)->isEnabled());
}

TEST_F(Events, APostedMessageArrivesAfterTheRunningHandlerReturns)
{
    // The page image cannot be made in a missing directory: Begin Update reports it, arms the wait
    // and posts the cancel, which must not run inside the handler that posted it.
    std::filesystem::remove_all(images.path);
    FakeSerialDevice& device = world.serial.Attach(1);
    window->InitDialog();
    window->show();
    OnNextModal(window.get(), [](QWidget* box) { box->close(); });
    Item<QPushButton>(ControlId::kBeginUpdate)->click();
    EXPECT_TRUE(dlg.State().updateArmed);
    EXPECT_FALSE(device.isOpen) << "the update has ended: its port is not held until the cancel";
    EXPECT_EQ(Item<QPushButton>(ControlId::kBeginUpdate)->text(), Expected::kCancelUpdate);

    QApplication::processEvents();
    EXPECT_FALSE(dlg.State().updateArmed);
    EXPECT_FALSE(device.isOpen);
    EXPECT_EQ(Item<QPushButton>(ControlId::kBeginUpdate)->text(), Expected::kBeginUpdate);
    EXPECT_FALSE(Item<QLabel>(ControlId::kResultLine)->fontInfo().bold());

    // The transfer's one message per page: the pump delivers what is queued.
    std::filesystem::create_directory(images.path);
    Item<QPushButton>(ControlId::kBeginUpdate)->click();
    ASSERT_TRUE(dlg.State().updateArmed);
    window->PostPrivateMessage(PrivateMessage::WM_CANCEL_UPDATE);
    EXPECT_TRUE(dlg.State().updateArmed);
    window->PostPaintAndPumpMessage();
    EXPECT_FALSE(dlg.State().updateArmed);
}

TEST_F(Events, TimerTenReachesTheLogicEveryHalfSecond)
{
    FakeSerialDevice& device = OpenAndArm();
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(window.get());
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].interval, 500);
    // While armed every tick polls the device with 0xC0.
    device.written.clear();
    QElapsedTimer waited;
    waited.start();
    while (device.written.empty() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(device.written.empty());
    EXPECT_EQ(device.written[0], 0xC0);

}

TEST_F(Events, BusyCursorWhileTheLogicAsks)
{
    window->BeginWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    window->EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
