/*
 * Loads a firmware release: LoadFirmwareRelease reads the description, passes the file it names to
 * CheckAndReportFirmware, then sets the version line and empties the remaining status lines.
 */
#include "job/FirmwareRelease.h"

FirmwareCheck CheckAndReportFirmware(FileSystem& files, const std::string& programDir,
                                     const std::string& fileName, UpdateObserver& observer)
{
    FirmwareCheck check = CheckFirmware(files, programDir, fileName);
    if (!check.usable) {
        // The dereference needs an unusable check to carry a message; the box is shown before
        // OnFirmwareUnavailable is raised.
        observer.OnMessage(*check.message);
        observer.OnFirmwareUnavailable();
    }
    observer.OnStatusLine(StatusLine::FirmwareFile, check.fileLine);
    return check;
}

ReleaseLoad LoadFirmwareRelease(FileSystem& files, const std::string& descriptionPath,
                                const std::string& programDir, UpdateObserver& observer)
{
    ReleaseLoad load;
    DescriptionRead read = ReadFirmwareDescription(files, descriptionPath);
    // A message from the read is shown even when a description was still produced.
    if (read.message) observer.OnMessage(*read.message);

    if (read.description) {
        const FirmwareCheck check = CheckAndReportFirmware(files, programDir, read.description->fileName, observer);
        if (check.usable)
            load.release = read.description;
        else
            load.failure = OutcomeOf(UpdateEnd::FirmwareUnusable, *check.message, check.error);
    } else {
        // Without a description the failure keeps the read's message, or an empty Message when the
        // read gave none.
        load.failure = OutcomeOf(UpdateEnd::DescriptionUnusable, read.message.value_or(Message{}), read.error);
    }

    observer.OnStatusLine(StatusLine::FirmwareVersion, FirmwareVersionLine(load.release ? load.release->version : ""));
    observer.OnStatusLine(StatusLine::BootLoaderVersion, "");
    observer.OnStatusLine(StatusLine::Progress, "");
    observer.OnStatusLine(StatusLine::Result, "");
    return load;
}
