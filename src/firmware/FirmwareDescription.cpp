// Firmware description file and the firmware status lines.
#include "firmware/DescriptionLines.h"
#include "firmware/FileDateText.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/Texts.h"

#include <memory>
#include <string>

namespace {
constexpr const char* kDescriptionFileName = "Pellacore_AT.txt";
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

void CKRTX_UpdateDlg::LoadFirmwareDescription()
{
    const std::string path = descriptionPath.empty() ? programDir + kDescriptionFileName : descriptionPath;
    bool usable = false;

    SystemError error;
    std::string text;
    std::unique_ptr<File> file = platform.files.OpenExclusive(path, FileMode::Read, error);
    // A description that opens but cannot be read is as unusable as one that does not open.
    if (file && !ReadWhole(*file, text, error)) file.reset();
    if (!file) {
        ShowBox(std::string("Unable to open the firmware description file:     \n") + "     " + path +
                    "     \n\n" + "Firmware update wil be disabled.",
                FirmwareBoxTitle(), MessageIcon::Exclamation, error.Details());
    } else {
        file.reset();
        const std::vector<std::string> lines = SplitDescriptionLines(text, kDescriptionLineCount);
        if (lines.size() == kDescriptionLineCount) {
            firmwareVersion = lines[0];
            firmwareFile = lines[1];
            usable = true;
        }
    }

    if (usable && !CheckFirmwareFile()) usable = false;
    if (!usable) {
        firmwareVersion.clear();
        firmwareFile.clear();
    }

    host.SetItemText(ControlId::kFirmwareVersionLine, kFirmwareVersionLabel + firmwareVersion);
    host.SetItemText(ControlId::kBootLoaderVersionLine, "");
    host.SetItemText(ControlId::kProgressLine, "");
    host.SetItemText(ControlId::kResultLine, "");
    if (!usable) host.EnableItem(ControlId::kBeginUpdate, false);
}

bool CKRTX_UpdateDlg::CheckFirmwareFile()
{
    const std::string path = programDir + firmwareFile;
    std::string datePart;

    SystemError error;
    std::unique_ptr<File> file = platform.files.OpenExclusive(path, FileMode::Read, error);
    const bool opened = file != nullptr;
    if (opened) {
        if (const auto written = file->LastWriteLocalTime()) datePart = FileDateText(*written);
        file.reset();
    } else {
        ShowBox(std::string("Unable to open the firmware hex file:     \n") + "     " + firmwareFile + "     ",
                FirmwareBoxTitle(), MessageIcon::Exclamation, error.Details());
        host.EnableItem(ControlId::kBeginUpdate, false);
    }

    host.SetItemText(ControlId::kFirmwareFileLine, kFirmwareFileLabel + firmwareFile + datePart);
    return opened;
}
