/*
 * Maps each UpdateEnd to a fixed name for logs and tests, spelled exactly as its enumerator, by a
 * switch whose every case returns.
 */
#include "job/UpdateOutcome.h"

const char* UpdateEndName(UpdateEnd end)
{
    switch (end) {
    case UpdateEnd::Updated: return "Updated";
    case UpdateEnd::DescriptionUnusable: return "DescriptionUnusable";
    case UpdateEnd::FirmwareUnusable: return "FirmwareUnusable";
    case UpdateEnd::ImageFailed: return "ImageFailed";
    case UpdateEnd::NoPort: return "NoPort";
    case UpdateEnd::PortUnopenable: return "PortUnopenable";
    case UpdateEnd::Cancelled: return "Cancelled";
    case UpdateEnd::ResetTimedOut: return "ResetTimedOut";
    case UpdateEnd::DeviceFailed: return "DeviceFailed";
    case UpdateEnd::Interrupted: return "Interrupted";
    }
    // Reached only by a value matching none of the ten cases, such as one cast from an integer, so
    // the caller gets "?" rather than no text.
    return "?";
}
