#pragma once
#include "platform/SerialDevice.h"
#include "tests/support/FakeClock.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A serial device scripted byte by byte in fake time: bytes given to Deliver arrive at a tick, and
// onWrite lets a test play the device's side as each write happens.
// Stays owned by the driver, so a test reads what was written after the channel closed it.
class FakeSerialDevice : public SerialDevice {
public:
    explicit FakeSerialDevice(FakeClock& clock) : clock(clock) {}

    // ---- Test side ----
    // Bytes arrive delayMs after the present tick.
    void Deliver(const std::vector<uint8_t>& bytes, uint32_t delayMs = 0)
    {
        for (uint8_t b : bytes) incoming.push_back({clock.Now() + delayMs, b});
    }
    // Called after every write with the bytes of that write.
    std::function<void(FakeSerialDevice&, const std::vector<uint8_t>&)> onWrite;
    // The line hangs up now, as an unplugged adapter does: what was queued is gone, and every later
    // write, count, read and wait fails with why.
    void HangUp(SystemError why)
    {
        incoming.clear();
        hungUp = std::move(why);
        hungUpAt = clock.Now();
    }
    std::optional<SystemError> hungUp;
    uint32_t hungUpAt = 0;
    // The process is stopped (SIGSTOP, later SIGCONT) for this long in the next wait: the clock moves
    // on by it and the wait returns then, with whatever arrived meanwhile.
    uint32_t stopInNextWaitMs = 0;

    std::vector<uint8_t> written;
    std::vector<uint32_t> writtenAt;   // tick of each written byte
    LineSettings applied;
    bool dtr = false;
    bool rts = false;
    bool isOpen = false;               // between the channel's open and close
    int opens = 0;
    int purges = 0;

    // ---- SerialDevice ----
    void Apply(const LineSettings& settings) override { applied = settings; }
    void SetModemLines(bool dtrOn, bool rtsOn) override
    {
        dtr = dtrOn;
        rts = rtsOn;
    }
    size_t Write(const uint8_t* data, size_t count, SystemError& error) override
    {
        if (hungUp) {
            error = *hungUp;
            return 0;
        }
        std::vector<uint8_t> chunk(data, data + count);
        for (uint8_t b : chunk) {
            written.push_back(b);
            writtenAt.push_back(clock.Now());
        }
        if (onWrite) onWrite(*this, chunk);
        return count;
    }
    uint32_t BytesWaiting(SystemError& error) override
    {
        if (hungUp) {
            error = *hungUp;
            return 0;
        }
        return Arrivals();
    }
    uint32_t Arrivals() const
    {
        uint32_t n = 0;
        for (const auto& [tick, byte] : incoming) {
            if (!Arrived(tick)) break;
            ++n;
        }
        return n;
    }
    void PurgeInput() override
    {
        ++purges;
        while (!incoming.empty() && Arrived(incoming.front().first)) incoming.pop_front();
    }
    size_t Read(uint8_t* buffer, size_t count, SystemError& error) override
    {
        if (hungUp) {
            error = *hungUp;
            return 0;
        }
        size_t n = 0;
        while (n < count && !incoming.empty() && Arrived(incoming.front().first)) {
            buffer[n++] = incoming.front().second;
            incoming.pop_front();
        }
        return n;
    }
    void WaitReadable(uint32_t timeoutMs, SystemError& error) override
    {
        ++waits;
        if (hungUp) {
            error = *hungUp;
            return;
        }
        if (stopInNextWaitMs > 0) {
            clock.Advance(stopInNextWaitMs);
            stopInNextWaitMs = 0;
            return;
        }
        if (Arrivals() > 0) return;
        uint32_t step = timeoutMs;
        if (!incoming.empty()) {
            const uint32_t untilNext = incoming.front().first - clock.Now();
            if (untilNext < step) step = untilNext;
        }
        clock.Advance(step);
    }

    int waits = 0;

private:
    bool Arrived(uint32_t tick) const { return clock.Now() - tick < 0x80000000u; }

    FakeClock& clock;
    std::deque<std::pair<uint32_t, uint8_t>> incoming;
};

// What the channel holds: forwards to the driver's device and marks it closed when destroyed.
class FakeSerialHandle : public SerialDevice {
public:
    explicit FakeSerialHandle(FakeSerialDevice& device) : device(device)
    {
        device.isOpen = true;
        ++device.opens;
    }
    ~FakeSerialHandle() override { device.isOpen = false; }
    void Apply(const LineSettings& s) override { device.Apply(s); }
    void SetModemLines(bool d, bool r) override { device.SetModemLines(d, r); }
    size_t Write(const uint8_t* data, size_t count, SystemError& error) override
    {
        return device.Write(data, count, error);
    }
    uint32_t BytesWaiting(SystemError& error) override { return device.BytesWaiting(error); }
    void PurgeInput() override { device.PurgeInput(); }
    size_t Read(uint8_t* buffer, size_t count, SystemError& error) override { return device.Read(buffer, count, error); }
    void WaitReadable(uint32_t timeoutMs, SystemError& error) override { device.WaitReadable(timeoutMs, error); }

private:
    FakeSerialDevice& device;
};

// Opens scripted devices: port n opens when a device was attached for it, and fails otherwise (or
// while failuresLeft[n] is above 0) with the error given. A path opens the device attached at that
// path the same way, and fails with pathFailure (naming the path) otherwise.
class FakeSerialDriver : public SerialDriver {
public:
    explicit FakeSerialDriver(FakeClock& clock) : clock(clock) {}

    // Attaches a device for port n and returns it.
    FakeSerialDevice& Attach(int port)
    {
        devices[port] = std::make_unique<FakeSerialDevice>(clock);
        return *devices[port];
    }

    std::unique_ptr<SerialDevice> Open(int port, SystemError& error) override
    {
        opens.push_back(port);
        auto failing = failuresLeft.find(port);
        if (failing != failuresLeft.end() && failing->second > 0) {
            --failing->second;
            error = failure;
            return nullptr;
        }
        auto found = devices.find(port);
        if (found == devices.end() || found->second->isOpen) {
            error = found == devices.end() ? failure : busy;
            return nullptr;
        }
        return std::make_unique<FakeSerialHandle>(*found->second);
    }

    // Attaches a device at path and returns it.
    FakeSerialDevice& AttachPath(const std::string& path)
    {
        pathDevices[path] = std::make_unique<FakeSerialDevice>(clock);
        return *pathDevices[path];
    }

    std::unique_ptr<SerialDevice> OpenPath(const std::string& path, SystemError& error) override
    {
        pathOpens.push_back(path);
        auto found = pathDevices.find(path);
        if (found == pathDevices.end()) {
            error = {2, "No such file or directory (" + path + ")", "The device was unplugged."};
            return nullptr;
        }
        if (found->second->isOpen) {
            error = busy;
            return nullptr;
        }
        return std::make_unique<FakeSerialHandle>(*found->second);
    }

    std::vector<int> opens;
    std::vector<std::string> pathOpens;
    std::map<int, int> failuresLeft;
    SystemError failure{2, "No such file or directory (/dev/ttyUSB9)", "The device was unplugged."};
    SystemError busy{16, "Device or resource busy (/dev/ttyUSB9)", "Another program holds the port."};

private:
    FakeClock& clock;
    std::map<int, std::unique_ptr<FakeSerialDevice>> devices;
    std::map<std::string, std::unique_ptr<FakeSerialDevice>> pathDevices;
};
