#pragma once
#include "app/Message.h"
#include "platform/SystemError.h"

#include <cstdint>
#include <string>
#include <utility>

// Every end an update of one device can reach. Hosts take exit codes, figures and summaries from
// this, never from what a window shows.
enum class UpdateEnd {
    Updated,              // the device has the whole firmware
    DescriptionUnusable,  // the description file is missing, unreadable or shorter than two lines
    FirmwareUnusable,     // the firmware file cannot be opened (at opening, at the start or at the transfer)
    ImageFailed,          // the page image could not be built, or opened or read for the transfer
    NoPort,               // no serial port is offered
    PortUnopenable,       // the chosen port cannot be opened, even after the companion was asked
    Cancelled,            // the person cancelled while the reset was awaited; nothing was sent
    ResetTimedOut,        // the host gave up waiting for the reset; nothing was sent
    DeviceFailed,         // the exchange with the device failed (message.text says how)
    Interrupted,          // the person stopped the transfer between two pages
};

// A name for logs and tests ("Updated", "DeviceFailed"...).
const char* UpdateEndName(UpdateEnd end);

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::Cancelled;
    // The last message the person was shown for this end; empty text when none was (a cancel).
    Message message;
    // The system's failure that caused the end, if one did (code 0 otherwise): a port that cannot
    // be opened, a line that hung up, a file that cannot be read.
    SystemError error;
    int port = -1;                   // the port of the update; -1 when none was opened
    std::string devicePath;          // the device path opened instead of a port; empty for a port
    std::string bootLoaderVersion;   // the accepted version reply; empty before it
    uint32_t pagesSent = 0;          // pages the device accepted
    uint32_t pageCount = 0;          // pages of the image; 0 before the transfer opened it
};

// An outcome with only its end, its message and its error; the rest as at the start.
inline UpdateOutcome OutcomeOf(UpdateEnd end, Message message = {}, SystemError error = {})
{
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.message = std::move(message);
    outcome.error = std::move(error);
    return outcome;
}
