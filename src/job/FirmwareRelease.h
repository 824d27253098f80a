#pragma once
#include "firmware/FirmwareDescription.h"
#include "job/UpdateObserver.h"
#include "job/UpdateOutcome.h"
#include "platform/FileSystem.h"

#include <optional>
#include <string>

struct ReleaseLoad {
    // The usable description: its firmware file could be opened.
    std::optional<FirmwareDescription> release;
    // Why there is none (DescriptionUnusable or FirmwareUnusable), with the message shown.
    std::optional<UpdateOutcome> failure;
};

// Reads the description file at descriptionPath and checks the firmware file it names (relative to
// programDir), telling observer as a window shows it: a box for a file that cannot be opened, the
// firmware file line (only when a check was made), the firmware version line (the label alone when
// unusable), and the other three status lines emptied.
ReleaseLoad LoadFirmwareRelease(FileSystem& files, const std::string& descriptionPath,
                                const std::string& programDir, UpdateObserver& observer);

// Checks the firmware file programDir + fileName and tells observer: on failure the box, then
// OnFirmwareUnavailable; in every case the firmware file line.
FirmwareCheck CheckAndReportFirmware(FileSystem& files, const std::string& programDir,
                                     const std::string& fileName, UpdateObserver& observer);
