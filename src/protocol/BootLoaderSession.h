#pragma once
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/TickClock.h"
#include "protocol/TraceEvent.h"
#include "serial/CRS232.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How an exchange with the boot loader ended.
enum class TransferOutcome {
    Completed,             // every page accepted, the end marker sent and the line still up after it
    NoResponse,            // no version reply, or no answer to a page, within its limit; or the line
                           // hung up (then also while the end marker went out or in its pause)
    InvalidVersion,        // a version reply other than the expected 12 characters
    NoReadyResponse,       // no ready byte within its limit (or the line hung up)
    InvalidReadyResponse,  // a byte other than the ready byte, or a page refused or asked again too often
    ImageUnopenable,       // the page image could not be opened after the ready byte
    ImageUnreadable,       // the page image could not be read, or gave less than a whole page
    NoWholePage,           // the page image holds no whole page
    Interrupted,           // the host asked to stop (between two frames, never inside one)
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Completed;
    std::string bootLoaderVersion;   // the accepted version reply; empty before it
    uint32_t pagesSent = 0;          // pages the boot loader accepted
    uint32_t pageCount = 0;          // whole pages of the image; 0 before it was opened
    // What the system said: the line's failure when it hung up or failed (the outcome is then the
    // step's own "no response"), the image's when it could not be opened or read; code 0 otherwise.
    SystemError error;
};

// What the session tells its host while it runs.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    // The boot loader's version reply was accepted.
    virtual void OnBootLoaderVersion(const std::string& reply) = 0;
    // Page page (from 1) of pageCount is about to be sent for the first time; resends are not told.
    virtual void OnPageStarted(uint32_t page, uint32_t pageCount) = 0;
    // Asked before the unlock text and after every answered frame.
    virtual bool StopRequested() = 0;
    // Each step of the exchange as it happens, and what ended it short of success (see TraceEvent).
    virtual void OnTrace(const TraceEvent& event) { (void)event; }
};

// Opens the page image for the pages; null, with the error filled, when it cannot.
using PageImageOpener = std::function<std::unique_ptr<File>(SystemError& error)>;

// The exchange after the device's reset, on an open channel: the settle wait, the purge of what the
// reset wait left queued, the unlock text, the version reply, the ready byte, then the pages of the
// page image (opened with openImage after the ready byte, closed on every way out) with their
// resend rule, and the end marker. Blocks for the whole exchange; every wait sleeps on the tick
// clock or on the line and ends at its time-out (after reading what was queued when it woke past
// it), or at once when the line fails. Neither closes the channel nor shows anything.
TransferResult RunBootLoaderSession(CRS232& channel, TickClock& clock, const PageImageOpener& openImage,
                                    SessionObserver& observer);
