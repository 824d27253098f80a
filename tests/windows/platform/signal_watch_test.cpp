// The terminal program's stop requests on Windows: Ctrl-C from a real console of the test's own
// (wine gives a program started on pipes none; its Ctrl-Break cannot be sent to the console's whole
// group), SIGINT and SIGTERM raised in the C library, and the handlers that were there before the
// watch.
#include "cli/ConsoleEvents.h"
#include "cli/SignalWatch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

constexpr long long kTimerTickMs = 16;

std::atomic<int> ownInterrupts{0};
std::atomic<int> ownTerminations{0};
void OwnInterrupt(int) { ++ownInterrupts; }
void OwnTerminate(int) { ++ownTerminations; }

// The console's handlers run on a thread the system starts: waits until the watch has seen one,
// with no limit of its own (ctest's time-out is the limit).
void AwaitRequest(SignalWatch& watch)
{
    while (!watch.Drain()) watch.WaitFor(50);
}

class SignalWatchOnConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << "no console: error " << GetLastError();
    }
    void TearDown() override { FreeConsole(); }
};

}  // namespace

// One key press is one interrupt, whether the console's handler or the C library's takes it: a
// press counted twice would stop a transfer at the first Ctrl-C.
TEST_F(SignalWatchOnConsole, EachPressFromTheConsoleCountsOnce)
{
    SignalWatch watch;
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << GetLastError();
        AwaitRequest(watch);
        EXPECT_EQ(watch.Interrupts(), press);
    }
    EXPECT_FALSE(watch.Terminated());
}

TEST(SignalWatch, TheLibrarysSignalsAreRequestsAndTheOldHandlersComeBack)
{
    std::signal(SIGINT, OwnInterrupt);
    std::signal(SIGTERM, OwnTerminate);
    {
        SignalWatch watch;
        std::raise(SIGINT);
        std::raise(SIGINT);   // the library reset the handler before the first call
        EXPECT_EQ(watch.Interrupts(), 2);
        EXPECT_FALSE(watch.Terminated());
        std::raise(SIGTERM);
        EXPECT_TRUE(watch.Terminated());
        EXPECT_TRUE(watch.Drain());
        EXPECT_EQ(ownInterrupts, 0);
        EXPECT_EQ(ownTerminations, 0);
    }
    std::raise(SIGINT);
    std::raise(SIGTERM);
    EXPECT_EQ(ownInterrupts, 1);
    EXPECT_EQ(ownTerminations, 1);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// Closing the console window, logging off and shutting down end the process as soon as the handler
// returns: each is a request to end, as SIGTERM is, and the handler holds the process until the watch
// ends (the run has finished its exchange and tidied up), or at least for the time the system grants.
TEST(SignalWatch, CloseLogoffAndShutdownAreRequestsToEndThatWaitForTheRun)
{
    for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        std::atomic<bool> returned{false};
        std::atomic<bool> watchEnding{false};
        bool returnedBeforeTheEnd = false;
        std::chrono::milliseconds held{0};
        int answer = -1;
        std::thread system;
        {
            SignalWatch watch;
            // The system calls the handler on a thread of its own.
            system = std::thread([&] {
                const auto start = std::chrono::steady_clock::now();
                answer = TakeConsoleEvent(event);
                held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                returnedBeforeTheEnd = !watchEnding;
                returned = true;
            });
            while (!watch.Drain() && !returned) watch.WaitFor(50);
            EXPECT_TRUE(watch.Terminated());
            EXPECT_EQ(watch.Interrupts(), 0);
            watchEnding = true;
        }
        system.join();
        EXPECT_NE(answer, 0);
        // Not too early: the process would have ended before the run. (A timed wait may end up to
        // one timer tick early.)
        if (returnedBeforeTheEnd) {
            EXPECT_GE(held.count() + kTimerTickMs, static_cast<long long>(kConsoleEndGraceMs));
        }
    }
}
