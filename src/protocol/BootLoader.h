#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The device's side of an update: the reset poll answered by the boot loader, then the unlock,
// the version reply, the ready byte, the pages and the end marker, at 57600 baud 8N1.
namespace BootLoader {

// ---- Line settings of every update ----
constexpr int kBaudRate = 57600;
constexpr int kParity = 'N';
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;

// ---- Reset wait ----
constexpr uint8_t kResetPoll = 0xC0;     // sent on every armed timer tick
constexpr uint8_t kResetAnswer = 0xD0;   // the boot loader is present and listening

// ---- Exchange ----
// Sent as its 20 bytes alone: no terminator, no carriage return.
constexpr const char* kUnlockText = "~^%-PLZK-QX-207-3.45";
// The only version the updater accepts: exactly these 12 characters, then kVersionEnd.
constexpr const char* kExpectedVersion = "PLZK-AT-1.10";
constexpr size_t kVersionLength = 12;
constexpr uint8_t kVersionEnd = 0x0D;     // carriage return
constexpr uint8_t kReadyByte = '!';       // after the version reply: send the pages
constexpr uint8_t kPageAccepted = '!';    // answer to a frame: go on with the next page
constexpr uint8_t kResendRequest = 0x40;  // answer to a frame: send the same frame again
constexpr size_t kPageSizeBytes = 512;        // one page of the page image per frame
constexpr std::array<uint8_t, 4> kEndMarker = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr int kMaxSendsPerPage = 5;       // the first send and up to 4 resends

// ---- Pauses (the line is left alone, no message is processed) ----
constexpr uint32_t kSettleWaitMs = 100;        // before the receive queue is purged
constexpr uint32_t kAfterUnlockWaitMs = 20;
constexpr uint32_t kAfterAddressWaitMs = 20;
constexpr uint32_t kAfterDataWaitMs = 10;
constexpr uint32_t kAfterChecksumWaitMs = 20;
constexpr uint32_t kAfterEndMarkerWaitMs = 20;

// ---- Time-outs: reached when the elapsed time is at least the limit ----
constexpr uint32_t kVersionTimeoutMs = 3000;     // whole reply, from the end of kAfterUnlockWaitMs
constexpr uint32_t kReadyTimeoutMs = 2000;       // from the accepted version reply
constexpr uint32_t kPageAnswerTimeoutMs = 3000;  // from the end of kAfterChecksumWaitMs

}  // namespace BootLoader
