#pragma once

// Control identifiers of the update window (template 102) and the about window (template 100).
namespace ControlId {
constexpr int kOk = 1;                   // default command; the about window's OK
constexpr int kDone = 2;                 // Done, Escape and the close box (the cancel command)
constexpr int kBootLoaderVersionLine = 1007;
constexpr int kFirmwareFileLine = 1008;
constexpr int kFirmwareVersionLine = 1009;
constexpr int kProgressLine = 1010;
constexpr int kResultLine = 1011;
constexpr int kRefreshSerialPorts = 1012;
constexpr int kBeginUpdate = 1006;
constexpr int kContactInformation = 1016;
constexpr int kProductLine = 1017;
constexpr int kInstructions = 1100;
constexpr int kFirstPortChoice = 2001;
constexpr int kLastPortChoice = 2022;
constexpr int kPortChoiceCount = kLastPortChoice - kFirstPortChoice + 1;

// About window.
constexpr int kAboutRightsNotice = 1013;
constexpr int kAboutReleaseLine = 1014;
constexpr int kAboutVersionLine = 1015;
constexpr int kAboutDescription = 1018;
constexpr int kAboutProductLine = 1019;
constexpr int kAboutWebLink = 1081;
constexpr int kAboutSalesLink = 1082;
constexpr int kAboutSupportLink = 1083;
}  // namespace ControlId

// System menu commands (the Qt window shows them as its context menu).
namespace SystemCommand {
constexpr unsigned kAbout = 0x10;
constexpr unsigned kClose = 0xF060;
}  // namespace SystemCommand

// Private messages posted to the update window, both parameters 0. (In a namespace: <windows.h>
// defines WM_USER as a macro.)
namespace PrivateMessage {
constexpr unsigned kUserMessageBase = 0x400;                    // the first private message of a window
constexpr unsigned WM_RESET_DETECTED = kUserMessageBase + 101;  // 0x465
constexpr unsigned WM_CANCEL_UPDATE = kUserMessageBase + 102;   // 0x466
}  // namespace PrivateMessage

constexpr int kPollTimerId = 10;
constexpr int kPollTimerPeriodMs = 500;   // the reset wait's tick
