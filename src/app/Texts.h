#pragma once

// Fixed texts shared by several parts of the updater. Texts used in one place live beside their use.
namespace Text {
constexpr const char* kDeviceName = "Pellacore AT Keyboard Wedge";
constexpr const char* kUpdateErrorTitle = "Firmware Update Error";
constexpr const char* kUpdateCompleteTitle = "Firmware Update Complete";
constexpr const char* kBeginUpdate = "Begin Update";
constexpr const char* kCancelUpdate = "Cancel Update";
}  // namespace Text
