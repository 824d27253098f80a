#pragma once
#include "app/Message.h"
#include "platform/FileSystem.h"

#include <optional>
#include <string>

// The one firmware this program offers, as the description file beside the program names it, and
// the status lines that show it. Nothing here shows anything: results carry the message a person
// should see, and the caller shows it.

constexpr const char* kDescriptionFileName = "Pellacore_AT.txt";
// Two short lines; anything larger is not a description (and is not read whole).
constexpr size_t kMaxDescriptionBytes = 64 * 1024;
// The device's flash is far smaller; a larger file is not its firmware (and is not copied).
constexpr int64_t kMaxFirmwareBytes = 16 * 1024 * 1024;

// Line 1 of the description: the version text, shown verbatim; line 2: the firmware file's name,
// relative to the program's directory, used exactly as written.
struct FirmwareDescription {
    std::string version;
    std::string fileName;
};

struct DescriptionRead {
    // Nothing when the file could not be opened or read, is too large, or holds fewer than two lines.
    std::optional<FirmwareDescription> description;
    // The box when there is no description, with why in its details.
    std::optional<Message> message;
    SystemError error;
};

// Reads the description file at path (exclusive sharing: a file held by another program fails at
// once; only a regular file, at most kMaxDescriptionBytes). Blocks for the read only.
DescriptionRead ReadFirmwareDescription(FileSystem& files, const std::string& path);

struct FirmwareCheck {
    // The file opened and holds 1 to kMaxFirmwareBytes bytes.
    bool usable = false;
    // The firmware file line: "Firmware file  =  " + the name, with the last-write date and time when
    // the file is usable.
    std::string fileLine;
    // The box when it is not usable, with why in its details.
    std::optional<Message> message;
    SystemError error;
};

// Opens the firmware file programDir + fileName exclusively, reads its length and last-write time
// and closes it. An empty file, or one larger than kMaxFirmwareBytes, is refused as unusable before
// any port is opened.
FirmwareCheck CheckFirmware(FileSystem& files, const std::string& programDir, const std::string& fileName);

// The firmware version line: "Firmware version  =  " + version.
std::string FirmwareVersionLine(const std::string& version);
