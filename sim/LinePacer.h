#pragma once
#include <cstddef>
#include <cstdint>

// The pace of a real 57600-baud line (10 bits a byte: about 0.174 ms), in both directions, on a
// pseudo-terminal that has none. A received byte is handed on only when it would have finished
// arriving after the bytes before it; a sent byte is written when it would have finished leaving.
// Switched off, nothing waits. Times are CLOCK_MONOTONIC nanoseconds.
class LinePacer {
public:
    static constexpr int kBaudRate = 57600;
    static constexpr int kBitsPerByte = 10;   // start bit, 8 data bits, stop bit
    static constexpr int64_t kByteTimeNs = 1'000'000'000LL * kBitsPerByte / kBaudRate;

    explicit LinePacer(bool enabled) : enabled(enabled) {}

    static int64_t NowNs();

    // Blocks until the next received byte, read from the pty at readTimeNs, has come down the line.
    void AwaitArrival(int64_t readTimeNs);
    // Writes every byte to the non-blocking descriptor fd, paced; blocks up to kStuckLimitMs while
    // the pty is full. Returns false when the line failed or stayed full (the rest is dropped).
    bool Write(int fd, const uint8_t* data, size_t count);

private:
    static constexpr int kStuckLimitMs = 2000;
    static void SleepUntil(int64_t timeNs);
    static bool WriteAll(int fd, const uint8_t* data, size_t count);

    bool enabled;
    int64_t receiveLineFreeNs = 0;
    int64_t sendLineFreeNs = 0;
};
