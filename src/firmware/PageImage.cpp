// The page image: the firmware file copied into whole 512-byte pages, the last filled with 0xFF.
#include "firmware/PageImage.h"

#include "app/Texts.h"
#include "firmware/FirmwareDescription.h"

#include <array>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace {
constexpr size_t kPageBytes = kPageImagePageBytes;
constexpr uint8_t kFillByte = 0xFF;
// Room for the mismatch message with both counts written out in full as int32 numbers.
constexpr size_t kPageCountTextBytes = 160;

constexpr const char* kFirmwareUnopenable = "Unable to open the firmware file.";
constexpr const char* kImageUncreatable = "Unable to create the temporary firmware file.";
constexpr const char* kFirmwareUnreadable = "Unable to read the firmware file.";
constexpr const char* kImageUnwritable = "Unable to write the temporary firmware file.";
}  // namespace

PageImageBuild BuildPageImage(FileSystem& files, const std::string& firmwarePath, const PageImagePlace& place)
{
    PageImageBuild build;
    // Every early failure goes through this: it records the kind, the error and the message, and
    // hands the build back with no image.
    auto fail = [&](PageImageFailure failure, const char* text, const SystemError& why,
                    const std::string& details) -> PageImageBuild {
        build.failure = failure;
        build.error = why;
        build.message = Message{text, Text::kUpdateErrorTitle, MessageIcon::None, details};
        return std::move(build);
    };

    SystemError error;
    std::unique_ptr<File> firmware = files.OpenExclusive(firmwarePath, FileMode::Read, error);
    if (!firmware) {
        // The firmware cannot be opened, so any image left by an earlier attempt is removed before
        // the failure is reported.
        DeletePageImage(files, place);
        return fail(PageImageFailure::FirmwareUnopenable, kFirmwareUnopenable, error, error.Details());
    }

    // A temporary directory that failed its check is not written to at all.
    if (!place.tempDirProblem.empty())
        return fail(PageImageFailure::ImageUncreatable, kImageUncreatable, {}, place.tempDirProblem);
    // CreateNew makes the build refuse a name that already exists rather than write into it.
    std::unique_ptr<File> image = files.OpenExclusive(place.ImagePath(), FileMode::CreateNew, error);
    if (!image) return fail(PageImageFailure::ImageUncreatable, kImageUncreatable, error, error.Details());


    // A failed read or write leaves no half-written image behind.
    auto failCopy = [&](PageImageFailure failure, const char* text, const SystemError& why) {
        firmware.reset();
        image.reset();
        DeletePageImage(files, place);
        return fail(failure, text, why, why.Details());
    };

    const int64_t length = firmware->Length();
    if (length < 0) return failCopy(PageImageFailure::FirmwareUnreadable, kFirmwareUnreadable, firmware->LastReadError());
    // Bounded, so the count and the copy stay small and defined whatever size the system reports.
    const int64_t bytesRequired = length < kMaxFirmwareBytes ? length : kMaxFirmwareBytes;
    // Rounds up to whole pages, for example 1000 bytes gives (1000 + 511) / 512 = 2 pages, and an
    // empty file gives 0.
    const auto pagesRequired = static_cast<int32_t>((bytesRequired + static_cast<int64_t>(kPageBytes) - 1) /
                                                    static_cast<int64_t>(kPageBytes));
    // 16 MiB divided by 512 bytes gives 32768 pages, the most the loop may write.
    constexpr int32_t kMaxPages = static_cast<int32_t>(kMaxFirmwareBytes / static_cast<int64_t>(kPageBytes));

    int32_t pagesWritten = 0;
    std::array<uint8_t, kPageBytes> page;
    for (;;) {
        // Refilled on each pass so a short last page ends in 0xFF bytes rather than bytes of the
        // page before.
        page.fill(kFillByte);
        // A read may return less than asked before the end of the file; only the end ends a page.
        size_t got = 0;
        while (got < kPageBytes) {
            const int64_t n = firmware->Read(page.data() + got, kPageBytes - got);
            if (n < 0)
                return failCopy(PageImageFailure::FirmwareUnreadable, kFirmwareUnreadable, firmware->LastReadError());
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        // The file ended exactly on a page boundary (or was empty), so no further page is written.
        if (got == 0) break;
        // Checked before the write, so a file that grew past the limit fails instead of writing
        // page 32769.
        if (pagesWritten == kMaxPages)
            return failCopy(PageImageFailure::FirmwareTooLarge, kFirmwareUnreadable,
                            {EFBIG, "The firmware file grew beyond " + std::to_string(kMaxFirmwareBytes) +
                                        " bytes while it was copied (" + firmwarePath + ")", ""});
        if (image->Write(page.data(), page.size(), error) < 0)
            return failCopy(PageImageFailure::ImageUnwritable, kImageUnwritable, error);
        ++pagesWritten;
        // A short page can only come from the end of the file, so it is the last one.
        if (got < kPageBytes) break;
    }
    firmware.reset();

    build.pagesRequired = pagesRequired;
    build.pagesWritten = pagesWritten;
    // The image is kept only when the copy matches the length read earlier; a file that shrank
    // from 1000 to 400 bytes gives 2 required, 1 written, and the mismatch message.
    if (pagesWritten == pagesRequired) build.image = std::move(image);
    if (build.image) return build;
    char text[kPageCountTextBytes];
    std::snprintf(text, sizeof text,
                  "Invalid binary output file: \n    Number of pages required = %d\n"
                  "    Number of pages written = %d",
                  pagesRequired, pagesWritten);
    // Titled with the application's name.
    build.failure = PageImageFailure::PageCountMismatch;
    build.message = Message{text, "", MessageIcon::None, ""};
    return build;
}

std::string UniquePageImageName()
{
    static const char* const kDigits = "0123456789abcdef";
    std::random_device random;
    std::string name = kPageImagePrefix;
    // Each digit takes the low four bits of one random number, giving a name of the form "Hex-"
    // plus 16 hexadecimal digits plus ".tmp".
    for (int i = 0; i < 16; ++i) name += kDigits[random() & 0xF];
    return name + kPageImageSuffix;
}

std::unique_ptr<File> TakeBuiltImage(FileSystem& files, const PageImagePlace& place, std::unique_ptr<File> built,
                                     SystemError& error)
{
    const std::string path = place.ImagePath();
    // Looks up the file the name leads to now, to compare it with the file the build still holds
    // open.
    const std::optional<FileIdentity> named = files.IdentityOf(path);
    if (!built || !named) {
        error = {ENOENT, "The temporary firmware file is gone (" + path + ")",
                 "Something removed it from the private temporary directory. Start the update again."};
        return nullptr;
    }
    // A different identity means the name now leads to another file; a link count above one means
    // the open image has gained a second name.
    if (*named != built->Identity() || built->LinkCount() != 1) {
        error = {EEXIST, "The temporary firmware file was replaced after it was built (" + path + ")",
                 "Something else writes into the private temporary directory. Start the update again."};
        return nullptr;
    }
    return built;
}

void DeletePageImage(FileSystem& files, const PageImagePlace& place)
{
    // A temporary directory that failed its check is not ours to touch.
    if (!place.tempDirProblem.empty()) return;
    const std::string imagePath = place.ImagePath();
    // Checked first so that a missing image is quietly skipped.
    if (files.Exists(imagePath)) files.Remove(imagePath);
}
