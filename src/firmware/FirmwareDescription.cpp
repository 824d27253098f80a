#include "firmware/FirmwareDescription.h"

#include "app/Texts.h"
#include "firmware/DescriptionLines.h"
#include "firmware/FileDateText.h"

#include <cerrno>
#include <memory>
#include <string>

namespace {
constexpr size_t kDescriptionLineCount = 2;   // version text, firmware file name
constexpr size_t kReadChunkBytes = 4096;
constexpr const char* kFirmwareFileLabel = "Firmware file  =  ";
constexpr const char* kFirmwareVersionLabel = "Firmware version  =  ";

std::string FirmwareBoxTitle() { return std::string(Text::kDeviceName) + " Update"; }

// The whole file, up to kMaxDescriptionBytes; false when a read fails or the file is larger (error
// then tells why).
bool ReadWhole(File& file, const std::string& path, std::string& text, SystemError& error)
{
    text.clear();
    char chunk[kReadChunkBytes];
    for (;;) {
        const int64_t n = file.Read(chunk, sizeof chunk);
        if (n < 0) {
            error = file.LastReadError();
            return false;
        }
        if (n == 0) return true;
        text.append(chunk, static_cast<size_t>(n));
        if (text.size() > kMaxDescriptionBytes) {
            error = {EFBIG, "The file is larger than " + std::to_string(kMaxDescriptionBytes / 1024) + " KiB (" + path + ")",
                     "A firmware description holds two short lines: the version, then the firmware file's name."};
            return false;
        }
    }
}

constexpr const char* kFirmwareSourceHint =
    "The firmware comes with the firmware package (pellacore-at-firmware), which puts the description and "
    "the firmware file beside the program; install it, or copy a firmware release's two files beside the "
    "program.";

Message DescriptionBox(const std::string& path, const SystemError& why)
{
    return {std::string("Unable to open the firmware description file:     \n") + "     " + path + "     \n\n" +
                "Firmware update wil be disabled.",
            FirmwareBoxTitle(), MessageIcon::Exclamation, why.Details()};
}

Message FirmwareBox(const std::string& fileName, const SystemError& why)
{
    return {std::string("Unable to open the firmware hex file:     \n") + "     " + fileName + "     ",
            FirmwareBoxTitle(), MessageIcon::Exclamation, why.Details()};
}

// Why a firmware file of length bytes cannot be the device's firmware; nothing when it can.
std::optional<SystemError> UnusableLength(int64_t length, const std::string& path)
{
    if (length == 0)
        return SystemError{ENODATA, "The firmware file is empty (" + path + ")",
                           "Copy the firmware release again: its file holds no byte."};
    if (length > kMaxFirmwareBytes)
        return SystemError{EFBIG,
                           "The firmware file holds " + std::to_string(length) + " bytes, more than the " +
                               std::to_string(kMaxFirmwareBytes / (1024 * 1024)) + " MiB a firmware can have (" +
                               path + ")",
                           "Check that the description names the firmware file of the release."};
    if (length < 0) return SystemError{EIO, "The firmware file's length cannot be read (" + path + ")", ""};
    return std::nullopt;
}
}  // namespace

DescriptionRead ReadFirmwareDescription(FileSystem& files, const std::string& path)
{
    DescriptionRead result;
    std::string text;
    std::unique_ptr<File> file = files.OpenExclusive(path, FileMode::Read, result.error);
    // A description that opens but cannot be read is as unusable as one that does not open.
    if (file && !ReadWhole(*file, path, text, result.error)) file.reset();
    if (!file) {
        // Most likely the first run after the program was installed without its firmware.
        if (result.error.code == ENOENT && result.error.hint.empty()) result.error.hint = kFirmwareSourceHint;
        result.message = DescriptionBox(path, result.error);
        return result;
    }
    file.reset();
    const std::vector<std::string> lines = SplitDescriptionLines(text, kDescriptionLineCount);
    if (lines.size() == kDescriptionLineCount) {
        result.description = FirmwareDescription{lines[0], lines[1]};
        return result;
    }
    // A file that opens but lacks its second line is as unusable as one that does not open; the
    // person is told so rather than left with a greyed button.
    result.error = {ENODATA, "The file has " + std::to_string(lines.size()) + " of its 2 lines (" + path + ")",
                    "Line 1 is the firmware version, line 2 the firmware file's name."};
    result.message = DescriptionBox(path, result.error);
    return result;
}

FirmwareCheck CheckFirmware(FileSystem& files, const std::string& programDir, const std::string& fileName)
{
    FirmwareCheck check;
    std::string datePart;
    const std::string path = programDir + fileName;
    std::unique_ptr<File> file = files.OpenExclusive(path, FileMode::Read, check.error);
    if (file) {
        if (const auto unusable = UnusableLength(file->Length(), path))
            check.error = *unusable;
        else
            check.usable = true;
    }
    if (check.usable) {
        if (const auto written = file->LastWriteLocalTime()) datePart = FileDateText(*written);
    } else {
        check.message = FirmwareBox(fileName, check.error);
    }
    check.fileLine = kFirmwareFileLabel + fileName + datePart;
    return check;
}

std::string FirmwareVersionLine(const std::string& version)
{
    return kFirmwareVersionLabel + version;
}
