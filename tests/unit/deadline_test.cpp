// The deadline every wait of the exchange is measured with, on clocks whose tick counter wraps.
#include "protocol/Deadline.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Deadline, KeepsItsLimitAcrossTheTickWrap)
{
    FakeClock clock;
    clock.now = 0xFFFFFF9Cu;   // 100 ms before the counter wraps
    Deadline wait(clock, 200);
    EXPECT_FALSE(wait.Reached());
    EXPECT_EQ(wait.RemainingMs(), 200u);
    wait.SleepUntilReached();
    EXPECT_EQ(clock.now, 100u);
    Deadline(clock, 0).SleepUntilReached();
    EXPECT_EQ(clock.now, 100u);
}

// A clock whose sleeps end early: the wait sleeps again for what is left, and never spins.
class ShortSleepClock : public TickClock {
public:
    uint32_t Now() override { return now; }
    void Sleep(uint32_t ms) override
    {
        ++sleeps;
        now += ms < 7 ? ms : 7;
    }
    uint32_t now = 0xFFFFFFF0u;
    int sleeps = 0;
};

TEST(Deadline, SleepsAgainAfterEarlyWakeUpsUntilTheLimitExactly)
{
    ShortSleepClock clock;
    const uint32_t start = clock.now;
    Deadline deadline(clock, 100);
    EXPECT_FALSE(deadline.Reached());
    EXPECT_EQ(deadline.RemainingMs(), 100u);
    deadline.SleepUntilReached();
    EXPECT_EQ(clock.now - start, 100u);
    EXPECT_EQ(clock.sleeps, 15);   // 14 early wake-ups of 7 ms, then the last 2 ms
    EXPECT_TRUE(deadline.Reached());
    EXPECT_EQ(deadline.RemainingMs(), 0u);

    Deadline none(clock, 0);
    EXPECT_TRUE(none.Reached());
}

}  // namespace
