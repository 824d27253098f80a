// The stop requests of a run of several devices: a first Ctrl-C stops every job that waits for
// its reset and wakes them at once; a transfer stops only at a second Ctrl-C or at SIGTERM.
#include "cli/StopBoard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

TEST(StopBoard, WhatEachRequestStops)
{
    struct Case {
        StopRequests requests;
        bool stopsAWait;
        bool stopsATransfer;
        bool transferGoesOn;   // a first Ctrl-C: the person is told that transfers go on
    } const cases[] = {
        {{0, false}, false, false, false},
        {{1, false}, true, false, true},
        {{2, false}, true, true, false},
        {{0, true}, true, true, false},
        {{1, true}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requests.interrupts) + " Ctrl-C, SIGTERM " + (c.requests.terminated ? "yes" : "no"));
        StopBoard board;
        board.Post(c.requests);
        EXPECT_EQ(board.Current().Stop(false), c.stopsAWait);
        EXPECT_EQ(board.Current().Stop(true), c.stopsATransfer);
        EXPECT_EQ(board.Current().TransferGoesOn(), c.transferGoesOn);
        // A waiting loop sees a request that stops it as long as it asks.
        EXPECT_EQ(board.Drain(), c.stopsAWait);
        EXPECT_EQ(board.Drain(), c.stopsAWait);
    }
}

TEST(StopBoard, AWaitingJobWakesAtTheFirstRequest)
{
    StopBoard board;
    auto waiting = std::async(std::launch::async, [&] {
        board.WaitFor(60'000);
        return board.Drain();
    });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    board.Post({1, false});
    // Woken long before its minute is out; the bound only catches a wait that never ends.
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

}  // namespace
