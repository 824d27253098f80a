#pragma once
#include "app/Message.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The page image that the build writes and the transfer reads, in the private temporary directory:
// whole pages of kPageImagePageBytes, the last filled with 0xFF, no header. The reader counts pages
// as its length divided by the page size.
constexpr const char* kPageImageName = "Hex.tmp";
constexpr size_t kPageImagePageBytes = 512;

// Where the page image lives and whether that place may be used at all.
struct PageImagePlace {
    std::string tempDir;          // ends in the separator
    // Why the temporary directory was refused (empty when usable): another local user may have
    // planted it, so nothing is written to or removed from it.
    std::string tempDirProblem;

    std::string ImagePath() const { return tempDir + kPageImageName; }
};

enum class PageImageFailure {
    None,
    FirmwareUnopenable,   // "Unable to open the firmware file."
    ImageUncreatable,     // "Unable to create the temporary firmware file."
    FirmwareUnreadable,   // a read of the firmware failed while it was copied
    ImageUnwritable,      // a write of the image failed (a full disk)
    PageCountMismatch,    // the firmware changed length while it was copied
};

struct PageImageBuild {
    PageImageFailure failure = PageImageFailure::None;
    int32_t pagesRequired = 0;
    int32_t pagesWritten = 0;
    // What the person is told when the build failed.
    std::optional<Message> message;
    SystemError error;

    bool Built() const { return failure == PageImageFailure::None; }
};

// Copies the firmware file into the page image with one 512-byte buffer, both files opened
// exclusively and closed on every way out. An unopenable firmware file first removes an image left
// from an earlier attempt; a failed read or write removes the half-written image; a page count that
// does not match leaves the image for the caller's cancel to remove.
PageImageBuild BuildPageImage(FileSystem& files, const std::string& firmwarePath, const PageImagePlace& place);

// Removes the image when it exists; never reports anything, and never touches a refused directory.
void DeletePageImage(FileSystem& files, const PageImagePlace& place);
