#pragma once
// Ends the test process when a guarded stretch is not over in time. A handler that hangs (a transfer
// that never ends, a sleep that never returns) keeps the event loop and any timer of the test from
// running, so only another thread can stop it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
public:
    // Guards from construction to destruction; after limitMs prints what is still running and exits 1.
    Watchdog(int limitMs, std::string what)
        : thread([this, limitMs, what] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!wake.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return over; })) {
                  std::fprintf(stderr, "watchdog: %s still running after %d ms\n", what.c_str(), limitMs);
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            over = true;
        }
        wake.notify_one();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool over = false;
    std::thread thread;   // last: starts once the rest is made
};
