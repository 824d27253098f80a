#pragma once
#include "app/Message.h"
#include "platform/FileSystem.h"

#include <optional>
#include <string>

// The one firmware this program offers, as the description file beside the program names it, and
// the status lines that show it. Nothing here shows anything: results carry the message a person
// should see, and the caller shows it.

constexpr const char* kDescriptionFileName = "Pellacore_AT.txt";

// Line 1 of the description: the version text, shown verbatim; line 2: the firmware file's name,
// relative to the program's directory, used exactly as written.
struct FirmwareDescription {
    std::string version;
    std::string fileName;
};

struct DescriptionRead {
    // Nothing when the file could not be opened or read, or holds fewer than two lines.
    std::optional<FirmwareDescription> description;
    // The box for a file that could not be opened or read (a short file is unusable in silence).
    std::optional<Message> message;
    SystemError error;
};

// Reads the description file at path (exclusive sharing: a file held by another program fails at
// once). Blocks for the read only.
DescriptionRead ReadFirmwareDescription(FileSystem& files, const std::string& path);

struct FirmwareCheck {
    bool opened = false;
    // The firmware file line: "Firmware file  =  " + the name, with the last-write date and time when
    // the file was opened.
    std::string fileLine;
    // The box when it could not be opened.
    std::optional<Message> message;
    SystemError error;
};

// Opens the firmware file programDir + fileName exclusively, reads its last-write time and closes it.
FirmwareCheck CheckFirmware(FileSystem& files, const std::string& programDir, const std::string& fileName);

// The firmware version line: "Firmware version  =  " + version.
std::string FirmwareVersionLine(const std::string& version);
