#include "firmware/FirmwareDescription.h"

#include "app/Texts.h"
#include "firmware/DescriptionLines.h"
#include "firmware/FileDateText.h"

#include <memory>
#include <string>

namespace {
constexpr size_t kDescriptionLineCount = 2;   // version text, firmware file name
constexpr size_t kReadChunkBytes = 4096;
constexpr const char* kFirmwareFileLabel = "Firmware file  =  ";
constexpr const char* kFirmwareVersionLabel = "Firmware version  =  ";

std::string FirmwareBoxTitle() { return std::string(Text::kDeviceName) + " Update"; }

// The whole file; false when a read fails (error then tells why).
bool ReadWhole(File& file, std::string& text, SystemError& error)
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
    }
}
}  // namespace

DescriptionRead ReadFirmwareDescription(FileSystem& files, const std::string& path)
{
    DescriptionRead result;
    std::string text;
    std::unique_ptr<File> file = files.OpenExclusive(path, FileMode::Read, result.error);
    // A description that opens but cannot be read is as unusable as one that does not open.
    if (file && !ReadWhole(*file, text, result.error)) file.reset();
    if (!file) {
        result.message = Message{std::string("Unable to open the firmware description file:     \n") + "     " +
                                     path + "     \n\n" + "Firmware update wil be disabled.",
                                 FirmwareBoxTitle(), MessageIcon::Exclamation, result.error.Details()};
        return result;
    }
    file.reset();
    const std::vector<std::string> lines = SplitDescriptionLines(text, kDescriptionLineCount);
    if (lines.size() == kDescriptionLineCount) result.description = FirmwareDescription{lines[0], lines[1]};
    return result;
}

FirmwareCheck CheckFirmware(FileSystem& files, const std::string& programDir, const std::string& fileName)
{
    FirmwareCheck check;
    std::string datePart;
    std::unique_ptr<File> file = files.OpenExclusive(programDir + fileName, FileMode::Read, check.error);
    check.opened = file != nullptr;
    if (check.opened) {
        if (const auto written = file->LastWriteLocalTime()) datePart = FileDateText(*written);
    } else {
        check.message = Message{std::string("Unable to open the firmware hex file:     \n") + "     " + fileName + "     ",
                                FirmwareBoxTitle(), MessageIcon::Exclamation, check.error.Details()};
    }
    check.fileLine = kFirmwareFileLabel + fileName + datePart;
    return check;
}

std::string FirmwareVersionLine(const std::string& version)
{
    return kFirmwareVersionLabel + version;
}
