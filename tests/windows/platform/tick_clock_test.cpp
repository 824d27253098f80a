// The Windows tick clock: milliseconds from the performance counter, wrapping at 2^32 as the tick
// arithmetic expects, moving in steps of a millisecond or two (GetTickCount moves in steps of about
// 16 ms), and waits that never end early.
#include "platform/windows/WindowsTickClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

TEST(MillisecondsOfCount, CountsWholeMillisecondsAndWrapsAt32Bits)
{
    constexpr int64_t kTenMegahertz = 10'000'000;
    constexpr int64_t kOddFrequency = 3'579'545;   // the ACPI timer's
    constexpr int64_t kWrapMs = int64_t{1} << 32;
    struct Case {
        int64_t count, countsPerSecond;
        uint32_t ms;
    } const cases[] = {
        {0, kTenMegahertz, 0},
        {9'999, kTenMegahertz, 0},   // 0.9999 ms is not yet a millisecond
        {10'000, kTenMegahertz, 1},
        {kTenMegahertz * 3 + 25'000, kTenMegahertz, 3'002},
        {kOddFrequency * 7 + kOddFrequency / 2, kOddFrequency, 7'499},       // a count short of 7.5 s
        {kOddFrequency * 7 + kOddFrequency / 2 + 1, kOddFrequency, 7'500},
        // The last millisecond before the wrap and the first ones after it.
        {(kWrapMs - 1) * 10'000, kTenMegahertz, UINT32_MAX},
        {kWrapMs * 10'000, kTenMegahertz, 0},
        {(kWrapMs + 5) * 10'000, kTenMegahertz, 5},
        // After years of uptime: count * 1000 would overflow 64 bits.
        {INT64_MAX, kTenMegahertz, static_cast<uint32_t>((INT64_MAX / kTenMegahertz) * 1000 +
                                                         (INT64_MAX % kTenMegahertz) / 10'000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MillisecondsOfCount(c.count, c.countsPerSecond), c.ms) << c.count << " at " << c.countsPerSecond;
}

// Read in a tight loop, the clock's changes are mostly single milliseconds. A busy machine may
// take the thread away for a while, which makes a few large steps; the typical step (the median)
// is what tells a 1 ms clock from a 16 ms one.
TEST(WindowsTickClock, AdvancesInStepsOfAMillisecondOrTwo)
{
    constexpr size_t kStepsWatched = 60;
    constexpr uint32_t kLargestTypicalStepMs = 2;
    WindowsTickClock clock;
    std::vector<uint32_t> steps;
    uint32_t last = clock.Now();
    while (steps.size() < kStepsWatched) {
        const uint32_t now = clock.Now();
        if (now != last) steps.push_back(now - last);
        last = now;
    }
    std::vector<uint32_t> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    EXPECT_LE(sorted[sorted.size() / 2], kLargestTypicalStepMs) << "steps (ms): " << ::testing::PrintToString(steps);
}

// A wait of 20 ms lasts at least 20 ms, by the clock itself and by the C++ library's steady clock;
// the protocol's pauses rely on it. (How much longer it may last is the benchmark's business.)
TEST(WindowsTickClock, AWaitNeverEndsEarly)
{
    constexpr uint32_t kWaitMs = 20;
    WindowsTickClock clock;
    for (int round = 0; round < 5; ++round) {
        const auto startedAt = std::chrono::steady_clock::now();
        const uint32_t start = clock.Now();
        clock.Sleep(kWaitMs);
        const uint32_t ticks = clock.Now() - start;
        const auto waited = std::chrono::steady_clock::now() - startedAt;
        EXPECT_GE(ticks, kWaitMs) << "round " << round;
        EXPECT_GE(waited, std::chrono::milliseconds(kWaitMs)) << "round " << round;
    }
}

}  // namespace
