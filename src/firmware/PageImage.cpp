// The page image: the firmware file copied into whole 512-byte pages, the last filled with 0xFF.
#include "firmware/PageImage.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/Texts.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {
constexpr size_t kPageBytes = kPageImagePageBytes;
constexpr uint8_t kFillByte = 0xFF;
constexpr size_t kPageCountTextBytes = 160;
}  // namespace

bool CKRTX_UpdateDlg::BuildPageImage()
{
    const std::string firmwarePath = programDir + firmwareFile;
    const std::string imagePath = tempDir + kPageImageName;

    SystemError error;
    std::unique_ptr<File> firmware = platform.files.OpenExclusive(firmwarePath, FileMode::Read, error);
    if (!firmware) {
        DeletePageImage();
        ShowBox("Unable to open the firmware file.", Text::kUpdateErrorTitle, MessageIcon::None,
                error.Details());
        return false;
    }

    // A temporary directory that failed its check is not written to at all.
    if (!tempDirProblem.empty()) {
        ShowBox("Unable to create the temporary firmware file.", Text::kUpdateErrorTitle,
                MessageIcon::None, tempDirProblem);
        return false;
    }
    std::unique_ptr<File> image = platform.files.OpenExclusive(imagePath, FileMode::CreateReadWrite, error);
    if (!image) {
        ShowBox("Unable to create the temporary firmware file.", Text::kUpdateErrorTitle,
                MessageIcon::None, error.Details());
        return false;
    }

    // A failed read or write leaves no half-written image behind.
    auto failCopy = [&](const char* text, const SystemError& why) {
        firmware.reset();
        image.reset();
        DeletePageImage();
        ShowBox(text, Text::kUpdateErrorTitle, MessageIcon::None, why.Details());
        return false;
    };

    const int64_t length = firmware->Length();
    if (length < 0) return failCopy("Unable to read the firmware file.", firmware->LastReadError());
    // Firmware files of 2 GiB or more are outside the design: the count uses the low 32 bits.
    const int32_t lowLength = static_cast<int32_t>(static_cast<uint32_t>(length));
    const int32_t pagesRequired = (lowLength + static_cast<int32_t>(kPageBytes) - 1) /
                                  static_cast<int32_t>(kPageBytes);

    int32_t pagesWritten = 0;
    std::array<uint8_t, kPageBytes> page;
    for (;;) {
        page.fill(kFillByte);
        // A read may return less than asked before the end of the file; only the end ends a page.
        size_t got = 0;
        while (got < kPageBytes) {
            const int64_t n = firmware->Read(page.data() + got, kPageBytes - got);
            if (n < 0) return failCopy("Unable to read the firmware file.", firmware->LastReadError());
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        if (got == 0) break;
        if (image->Write(page.data(), page.size(), error) < 0)
            return failCopy("Unable to write the temporary firmware file.", error);
        ++pagesWritten;
        if (got < kPageBytes) break;
    }
    firmware.reset();
    image.reset();

    if (pagesWritten == pagesRequired) return true;
    char text[kPageCountTextBytes];
    std::snprintf(text, sizeof text,
                  "Invalid binary output file: \n    Number of pages required = %d\n"
                  "    Number of pages written = %d",
                  pagesRequired, pagesWritten);
    ShowBox(text, "", MessageIcon::None);
    return false;
}

void CKRTX_UpdateDlg::DeletePageImage()
{
    // A temporary directory that failed its check is not ours to touch.
    if (!tempDirProblem.empty()) return;
    const std::string imagePath = tempDir + kPageImageName;
    if (platform.files.Exists(imagePath)) platform.files.Remove(imagePath);
}
