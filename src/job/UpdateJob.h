#pragma once
#include "firmware/PageImage.h"
#include "job/UpdateObserver.h"
#include "job/UpdateOutcome.h"
#include "platform/Platform.h"
#include "protocol/BootLoaderSession.h"
#include "protocol/ResetWait.h"
#include "serial/CRS232.h"
#include "serial/PortHandoff.h"

#include <optional>
#include <string>

// Where an update finds its files.
struct UpdateFiles {
    std::string programDir;     // ends in the separator, or empty (the current directory)
    std::string firmwareFile;   // relative to programDir, as the description names it
    PageImagePlace image;       // the job gives the image a name of its own
};

// The device an update goes to: a COM port of the port list (opened by number, with the companion
// hand-off when it is held), or a device path (opened as it is; port is then the offered COM port the
// path is, -1 when none, and no companion program is asked to release it).
struct UpdateTarget {
    int port = -1;
    std::string devicePath;   // empty for a port

    static UpdateTarget Port(int port) { return {port, ""}; }
    static UpdateTarget Device(std::string path, int portOfPath) { return {portOfPath, std::move(path)}; }
};

// One update of one device: the firmware check, the port opened with the companion hand-off, the
// page image, the reset wait and the boot loader transfer, on the channel and hand-off it is given
// (a window lends its own; the terminal gives each device its own). It tells its observer what a
// person should see, in the order a window shows it, and ends with one outcome.
//
// Its life, every call on the calling thread:
//   Begin   -> false: ended (Outcome says how); true: armed, waiting for the device's reset
//   Tick    on every 500 ms tick while armed: WaitingForReset, TransferDue, LineFailed or Ended
//   Transfer once Tick said TransferDue (the exchange) or LineFailed (the end of a line that failed
//           while the reset was awaited), then the page image deleted; the job has ended
//   Cancel  at any time before Transfer: nothing more is sent
// RunToOutcome (job/RunToOutcome.h) runs these for a host that has no window; a window calls Tick
// from its timer and Transfer from its reset notice. The first end reached is the outcome; a later
// Cancel only tidies up.
class UpdateJob {
public:
    enum class State {
        WaitingForReset,   // armed; the reset has not been seen yet
        TransferDue,       // the device answered: call Transfer
        LineFailed,        // the line failed (unplugged): call Transfer, which ends it as a failed exchange
        Ended,             // Outcome holds the end
    };

    UpdateJob(Platform& platform, CRS232& channel, PortHandoff& handoff, UpdateFiles files, UpdateObserver& observer);
    UpdateJob(const UpdateJob&) = delete;
    UpdateJob& operator=(const UpdateJob&) = delete;

    // Checks the firmware file (and shows its line), opens the target and lets the line settle
    // (observer: OnPortOpened), builds the page image and arms the reset wait (OnResetAwaited). A
    // stop the observer asks for before or between these steps cancels the update there, before
    // anything is sent. False once it ended.
    bool Begin(const UpdateTarget& target);
    // One 500 ms tick of the reset wait: blinks the prompt, reads, polls.
    State Tick();
    // Ends the update: the transfer after the reset, or a line that failed while the reset was
    // awaited ended as a failed exchange. The port's use ends and the page image is deleted,
    // whatever the outcome.
    void Transfer();
    // Ends the update without sending anything more: the wait stops, the port is closed and
    // returned to the companion program, the page image deleted. why is the end, unless one was
    // reached before.
    void Cancel(UpdateEnd why = UpdateEnd::Cancelled);

    bool Ended() const { return outcome.has_value(); }
    const std::optional<UpdateOutcome>& Outcome() const { return outcome; }
    // The page image of this update (its name is its own).
    std::string ImagePath() const { return files.image.ImagePath(); }

private:
    class SessionReport;

    bool CheckFirmware();
    bool Open(const UpdateTarget& target);
    bool OpenPort(int port);
    bool OpenDevice(const std::string& path, int port);
    bool BuildImage();
    void TransferFirmware();
    void EndOnLineFailure();
    void DeletePageImage();
    void End(UpdateOutcome end);
    // Ends the use of the port by the update: closed, the result line emptied, handed back.
    void EndPortUse();
    void ReportTransfer(const TransferResult& result);

    Platform& platform;
    CRS232& channel;
    PortHandoff& handoff;
    UpdateFiles files;
    UpdateObserver& observer;
    ResetWait wait;
    int port = -1;            // the port opened by Begin
    std::string devicePath;   // the path opened by Begin; empty for a port
    // What Tick saw last: the reset's answer or a failed line make the transfer due.
    State waitState = State::WaitingForReset;
    std::unique_ptr<File> image;   // the page image Begin made, open until the transfer or the cancel
    std::optional<UpdateOutcome> outcome;
};
