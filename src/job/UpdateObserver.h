#pragma once
#include "app/Message.h"
#include "protocol/TraceEvent.h"

#include <cstdint>
#include <string>

// The five status lines an update writes, top to bottom as a window shows them.
enum class StatusLine {
    FirmwareFile,        // "Firmware file  =  ..." with the file's date
    FirmwareVersion,     // "Firmware version  =  ..."
    BootLoaderVersion,   // "Boot loader version  =  ..."
    Progress,            // "Sending firmware page  k  of  N"
    Result,              // the outcome's line; empty while nothing is to be said
};

// What an update tells its host, in the order it happens. Every text is final wording: a host shows
// it or leaves it, never rewords it. Calls come on the thread that drives the job.
class UpdateObserver {
public:
    virtual ~UpdateObserver() = default;
    // A status line changed (possibly to empty text).
    virtual void OnStatusLine(StatusLine line, const std::string& text) = 0;
    // A message the person must see now; a window shows it as a modal box and returns when it is
    // closed.
    virtual void OnMessage(const Message& message) = 0;
    // The firmware check failed: an update cannot start until the file is back.
    virtual void OnFirmwareUnavailable() {}
    // The port (or device path) of the update is open; port is -1 for a path that is no offered port.
    virtual void OnPortOpened(int port) { (void)port; }
    // The update is armed: the person is to press the device's reset button.
    virtual void OnResetAwaited() {}
    // The device answered its reset; its transfer begins.
    virtual void OnTransferStarting() {}
    // The device has the whole firmware, before its port is closed and the success is shown. A host
    // that remembers the port does it here; it returns what the person should read in the success
    // message's details (why the port could not be remembered), or nothing.
    virtual std::string OnUpdated(int port)
    {
        (void)port;
        return {};
    }
    // The update closed its port for good (the transfer ended); a port borrowed from the companion
    // program is handed back right after.
    virtual void OnPortUseEnded() {}
    // The reset prompt is shown (true) or hidden (false) in the blink of the reset wait.
    virtual void OnResetPrompt(bool shown) { (void)shown; }
    // Page page (from 1) of pageCount is about to be sent for the first time.
    virtual void OnPageStarted(uint32_t page, uint32_t pageCount)
    {
        (void)page;
        (void)pageCount;
    }
    // Each step of the exchange with the device, from the reset wait's polls to the end marker, and
    // what ended it short of success: data for a trace, not text to show as it is.
    virtual void OnTrace(const TraceEvent& event) { (void)event; }
    // Asked between the steps of UpdateJob::Begin (true cancels the update), and before the unlock
    // text and between two pages (true ends the transfer as interrupted).
    virtual bool StopRequested() { return false; }
};
