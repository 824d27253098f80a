#pragma once
#include "job/UpdateOutcome.h"

// What pellacore-update-cli tells its caller.
namespace ExitCode {
constexpr int kUpdated = 0;            // the device has the whole firmware
constexpr int kOk = 0;                 // --help, --version, --list-ports
constexpr int kDeviceFailed = 1;       // the exchange with the device failed after the reset
constexpr int kUsage = 2;              // the arguments could not be understood
constexpr int kFilesUnusable = 3;      // description or firmware file unusable, or no page image
constexpr int kNoPort = 4;             // no serial port offered, or the chosen one cannot be opened
constexpr int kCancelled = 5;          // Ctrl-C / SIGTERM, or the reset wait timed out

// The code of an update's end: taken from the outcome alone, never from a message's wording.
int Of(UpdateEnd end);
}  // namespace ExitCode
