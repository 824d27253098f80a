#pragma once

// What pellacore-update-cli tells its caller. Each code is worked out from the state the window logic
// left (UpdateSession.cpp), never from the wording of a message.
namespace ExitCode {
constexpr int kUpdated = 0;            // the transfer ended with the success box
constexpr int kOk = 0;                 // --help, --version, --list-ports
constexpr int kDeviceFailed = 1;       // the exchange with the device failed after the reset
constexpr int kUsage = 2;              // the arguments could not be understood
constexpr int kFilesUnusable = 3;      // description or firmware file unusable, or no page image
constexpr int kNoPort = 4;             // no serial port offered, or the chosen one cannot be opened
constexpr int kCancelled = 5;          // Ctrl-C / SIGTERM, or the reset wait timed out
}  // namespace ExitCode
