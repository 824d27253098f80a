#include "cli/ExitCode.h"

int ExitCode::Of(UpdateEnd end)
{
    switch (end) {
    case UpdateEnd::Updated: return kUpdated;
    case UpdateEnd::DeviceFailed: return kDeviceFailed;
    case UpdateEnd::DescriptionUnusable:
    case UpdateEnd::FirmwareUnusable:
    case UpdateEnd::ImageFailed: return kFilesUnusable;
    case UpdateEnd::NoPort:
    case UpdateEnd::PortUnopenable: return kNoPort;
    // The person asked for these (a signal, or a time limit on the reset wait).
    case UpdateEnd::Cancelled:
    case UpdateEnd::ResetTimedOut:
    case UpdateEnd::Interrupted: return kCancelled;
    }
    return kDeviceFailed;
}
