// Asking the companion test program to release a port and handing it back, against fake windows and
// a fake clock.
#include "serial/PortHandoff.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Fake windows that also note the room each title was read with.
class MeasuringWindows : public FakeWindows {
public:
    // Every maxCount passed to WindowTitle, in call order, so a test can count the title reads and
    // check the room each one asked for.
    std::vector<int> titleCapacities;
    // Records the requested room first, then returns what the plain fake gives, so this subclass
    // changes no title.
    std::string WindowTitle(WindowHandle window, int maxCount) override
    {
        titleCapacities.push_back(maxCount);
        return FakeWindows::WindowTitle(window, maxCount);
    }
};

// Declaration order matters here: members are built in that order, so clock and windows already
// exist when handoff is constructed from them.
class CompanionHandoff : public ::testing::Test {
protected:
    FakeClock clock;
    MeasuringWindows windows;
    PortHandoff handoff{windows, clock};

    void AddWindow(WindowHandle handle, bool visible, const std::string& title)
    {
        windows.windows.push_back({handle, visible, title});
    }
    // Keeps the windows posted with this notice and port, in posting order. Any posted message
    // other than WM_PORT_HANDOFF fails the test, even one this filter would drop.
    std::vector<WindowHandle> ToldWindows(uint64_t notice, int64_t port) const
    {
        std::vector<WindowHandle> told;
        for (const auto& p : windows.posted) {
            EXPECT_EQ(p.message, Handoff::WM_PORT_HANDOFF);
            if (p.wParam == notice && p.lParam == port) told.push_back(p.window);
        }
        return told;
    }
};

// A title matches if it begins with either companion title, ignoring case, and only visible
// windows count. Each case gets its own window, so one release request checks every case at once.
TEST_F(CompanionHandoff, OnlyVisibleWindowsWhoseTitleBeginsWithACompanionTitleAreTold)
{
    const std::string title1 = "Tolvenmark Quorvane";
    const std::string title2 = "Tolvenmark Serial Test Program";
    struct Case {
        const char* what;
        bool visible;
        std::string title;
        bool told;
    };
    const Case cases[] = {
        {"title 1 in lower case followed by more text", true, "tolvenmark quorvane - COM7 open", true},
        {"title 1 exactly, other case", true, "TOLVENMARK QUORVANE", true},
        {"title 2 followed by more text", true, title2 + " 3.1", true},
        {"hidden window with title 1", false, title1, false},
        {"hidden window with title 2", false, title2, false},
        {"only the first word", true, "Tolvenmark", false},
        {"title 2 without its first word", true, "Serial Test Program", false},
        {"empty title", true, "", false},
        {"title 1 one character short", true, title1.substr(0, title1.size() - 1), false},
        {"title 2 one character short", true, title2.substr(0, title2.size() - 1), false},
        {"a companion title later in the title", true, "About " + title1, false},
        {"title 1 followed by 200 more characters", true, title1 + std::string(200, 'x'), true},
    };
    WindowHandle handle = 100;
    // Pre-increment gives the first case handle 101. The checking loop below rebuilds the same
    // handle sequence to match each case to its window.
    for (const Case& c : cases) AddWindow(++handle, c.visible, c.title);

    handoff.RequestPortRelease(7);

    const std::vector<WindowHandle> told = ToldWindows(Handoff::HANDOFF_RELEASE, 7);
    handle = 100;
    for (const Case& c : cases) {
        ++handle;
        const bool wasTold = std::find(told.begin(), told.end(), handle) != told.end();
        EXPECT_EQ(wasTold, c.told) << c.what;
    }
    // Equal sizes mean that every post was a release notice for port 7, so no window got anything
    // else.
    EXPECT_EQ(windows.posted.size(), told.size());
    // Titles are read with room for 100 characters, the terminator included.
    ASSERT_FALSE(windows.titleCapacities.empty());
    for (int capacity : windows.titleCapacities) EXPECT_EQ(capacity, 100);
    // Hidden windows are not read at all.
    EXPECT_EQ(windows.titleCapacities.size(), std::size(cases) - 2);
}

TEST_F(CompanionHandoff, TwoCompanionsAreBothToldWithASingleWaitAndBothGetThePortBack)
{
    AddWindow(1, true, "Tolvenmark Quorvane");
    AddWindow(2, true, "Text editor");
    AddWindow(3, true, "Tolvenmark Serial Test Program");

    handoff.RequestPortRelease(12);

    EXPECT_EQ(ToldWindows(Handoff::HANDOFF_RELEASE, 12), (std::vector<WindowHandle>{1, 3}));
    EXPECT_EQ(handoff.ReleasedPort(), 12);
    // Two companions are told, but only 1000 ms are slept, so the wait happens once per request
    // and not once per window.
    EXPECT_EQ(clock.sleptMs, 1000u);

    windows.posted.clear();
    handoff.ReturnReleasedPort();
    EXPECT_EQ(ToldWindows(Handoff::HANDOFF_RETURN, 12), (std::vector<WindowHandle>{1, 3}));
    EXPECT_EQ(windows.posted.size(), 2u);
    // After the hand-back, -1 means no port is held as released.
    EXPECT_EQ(handoff.ReleasedPort(), -1);
    EXPECT_EQ(clock.sleptMs, 1000u);   // handing back does not wait

    windows.posted.clear();
    // The released port was cleared by the first return, so a second return has no one to tell.
    handoff.ReturnReleasedPort();
    EXPECT_TRUE(windows.posted.empty()) << "the return notice goes out once";
}

TEST_F(CompanionHandoff, WithoutACompanionNothingIsPostedAndNothingWaits)
{
    AddWindow(1, true, "Text editor");
    AddWindow(2, false, "Tolvenmark Quorvane");

    handoff.RequestPortRelease(3);
    // No visible companion, so nothing is recorded as released and the request does not sleep.
    EXPECT_EQ(handoff.ReleasedPort(), -1);
    EXPECT_EQ(clock.sleptMs, 0u);

    handoff.ReturnReleasedPort();
    EXPECT_TRUE(windows.posted.empty());
}

TEST_F(CompanionHandoff, NothingReleasedMeansNothingIsHandedBackEvenToARunningCompanion)
{
    AddWindow(1, true, "Tolvenmark Quorvane");

    handoff.ReturnReleasedPort();

    EXPECT_TRUE(windows.posted.empty());
    EXPECT_EQ(clock.sleptMs, 0u);
}

TEST_F(CompanionHandoff, AnOutstandingReleaseStillWaitsWhenTheCompanionHasGone)
{
    AddWindow(1, true, "Tolvenmark Quorvane");
    handoff.RequestPortRelease(4);
    windows.windows.clear();
    windows.posted.clear();

    // A second request finds no companion, but the earlier release is still outstanding.
    handoff.RequestPortRelease(4);
    EXPECT_TRUE(windows.posted.empty());
    // The first request slept 1000 ms. The second told no one but still slept another 1000 ms
    // because port 4 was already released.
    EXPECT_EQ(clock.sleptMs, 2000u);
    EXPECT_EQ(handoff.ReleasedPort(), 4);
}

}  // namespace
