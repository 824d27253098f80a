#pragma once
// The texts a person reads and the bytes the boot loader exchanges, written out as the tests expect
// them: blanks and spellings as they are. Tests compare against these, never against the program's
// own constants, so that a changed constant fails a test.
namespace Expected {

// The update window's buttons and lines.
inline constexpr const char* kBeginUpdate = "Begin Update";
inline constexpr const char* kCancelUpdate = "Cancel Update";
inline constexpr const char* kResetPrompt = "Press & release the Pellacore AT Reset button to start update.";
inline constexpr const char* kUpdateFailedLine = "Firmware update failed";
inline constexpr const char* kUpdateCompleteLine = "Firmware update complete.";
inline constexpr const char* kUpdateInterruptedLine = "Firmware update interrupted.";

// Box titles.
inline constexpr const char* kErrorTitle = "Firmware Update Error";
inline constexpr const char* kCompleteTitle = "Firmware Update Complete";
inline constexpr const char* kFirmwareBoxTitle = "Pellacore AT Keyboard Wedge Update";

// Box texts.
inline constexpr const char* kNoSerialPorts = "There are no serial ports installed on this computer.     ";
inline constexpr const char* kUpdateDisabled = "Firmware update wil be disabled.";
inline constexpr const char* kImageUncreatable = "Unable to create the temporary firmware file.";

// The boot loader's exchange.
inline constexpr unsigned char kResetPoll = 0xC0;
inline constexpr const char* kUnlockText = "~^%-PLZK-QX-207-3.45";
inline constexpr const char* kBootLoaderVersion = "PLZK-AT-1.10";
inline constexpr int kMaxSendsPerPage = 5;   // the first send and up to 4 resends
inline constexpr unsigned kTickMs = 500;     // the reset wait's tick, the window's timer, the terminal's poll

}  // namespace Expected
