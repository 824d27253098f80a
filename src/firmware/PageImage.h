#pragma once
#include "app/Message.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // The image's own name in tempDir: every update has its own (UniquePageImageName), so two
    // updates side by side never send each other's firmware.
    std::string name = kPageImageName;

    std::string ImagePath() const { return tempDir + name; }
};

// kPageImagePrefix + 16 random hexadecimal digits + kPageImageSuffix: a name no other update uses.
// A run that was killed leaves its image behind; the next run removes those no running update holds
// (RemoveAbandonedFiles, platform/Directories.h), each being locked while it is in use.
constexpr const char* kPageImagePrefix = "Hex-";
constexpr const char* kPageImageSuffix = ".tmp";
std::string UniquePageImageName();

enum class PageImageFailure {
    None,
    FirmwareUnopenable,   // "Unable to open the firmware file."
    ImageUncreatable,     // "Unable to create the temporary firmware file."
    FirmwareUnreadable,   // a read of the firmware failed while it was copied
    ImageUnwritable,      // a write of the image failed (a full disk)
    PageCountMismatch,    // the firmware changed length while it was copied
    FirmwareTooLarge,     // the firmware grew beyond what a firmware can be while it was copied
};

struct PageImageBuild {
    PageImageFailure failure = PageImageFailure::None;
    int32_t pagesRequired = 0;
    int32_t pagesWritten = 0;
    // What the person is told when the build failed.
    std::optional<Message> message;
    SystemError error;
    // The image made, still open and locked, so the transfer sends this file and no other (while it
    // is open, no other file can take its identity).
    std::unique_ptr<File> image;

    bool Built() const { return failure == PageImageFailure::None; }
};

// Copies the firmware file into the page image with one 512-byte buffer, both files opened
// exclusively and closed on every way out. The image is always a new file this build creates (a
// name that exists, a planted link included, is refused), for this user alone. An unopenable firmware file first removes an image left
// from an earlier attempt; a failed read or write removes the half-written image; a page count that
// does not match leaves the image for the caller's cancel to remove.
PageImageBuild BuildPageImage(FileSystem& files, const std::string& firmwarePath, const PageImagePlace& place);

// Removes the image when it exists; never reports anything, and never touches a refused directory.
void DeletePageImage(FileSystem& files, const PageImagePlace& place);

// Hands the image the build made (built, still open) to the transfer: null, with error telling why,
// when its name no longer leads to that file (removed, replaced) or the file got a second name.
std::unique_ptr<File> TakeBuiltImage(FileSystem& files, const PageImagePlace& place, std::unique_ptr<File> built,
                                     SystemError& error);
