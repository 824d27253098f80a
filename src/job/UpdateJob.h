#pragma once
#include "app/CKRTX_UpdateApp.h"
#include "firmware/PageImage.h"
#include "job/UpdateObserver.h"
#include "job/UpdateOutcome.h"
#include "platform/Platform.h"
#include "protocol/BootLoaderSession.h"
#include "protocol/ResetWait.h"
#include "serial/CRS232.h"
#include "serial/PortHandoff.h"

#include <functional>
#include <optional>
#include <string>

// Where an update finds its files.
struct UpdateFiles {
    std::string programDir;     // ends in the separator, or empty (the current directory)
    std::string firmwareFile;   // relative to programDir, as the description names it
    PageImagePlace image;       // the job gives the image a name of its own
};

// One update of one device: the firmware check, the port opened with the companion hand-off, the
// page image, the reset wait and the boot loader transfer, on the channel and hand-off it is given
// (a window lends its own; the terminal gives each device its own). It tells its observer what a
// person should see, in the order a window shows it, and ends with one outcome.
//
// The steps run in this order, each on the calling thread and each returning false once it has
// ended the update: CheckFirmware, OpenPort, BuildImage, Arm; then Tick on every 500 ms tick until
// it reports the reset (RunBootLoaderTransfer) or a failed line (EndOnLineFailure); Cancel at any
// time before the transfer. Begin runs the first four for hosts that need no pause between them.
// The first end reached is the outcome; a later Cancel only tidies up.
class UpdateJob {
public:
    UpdateJob(CKRTX_UpdateApp& app, Platform& platform, CRS232& channel, PortHandoff& handoff,
              UpdateFiles files, UpdateObserver& observer);
    UpdateJob(const UpdateJob&) = delete;
    UpdateJob& operator=(const UpdateJob&) = delete;

    // ---- Steps ----
    // Checks the firmware file again and shows its line; ends FirmwareUnusable.
    bool CheckFirmware();
    // Empties the boot loader, progress and result lines, opens port (asking the companion program
    // to release it when the first open fails) and lets the line settle; ends PortUnopenable.
    bool OpenPort(int port);
    // OpenPort for the device at path, which port names when it is an offered COM<n> (-1 when it is
    // none); no companion program is asked to release it. Ends PortUnopenable with a message naming
    // the path.
    bool OpenDevice(const std::string& path, int port);
    // Builds the page image; ends ImageFailed, leaving the port open for the caller's Cancel.
    bool BuildImage();
    // Arms the reset wait.
    void Arm();
    // CheckFirmware, OpenPort, BuildImage (cancelled when it fails) and Arm in one; a stop the
    // observer asks for between them cancels the update there.
    bool Begin(int port);
    // Begin with OpenDevice(path, port) in place of OpenPort.
    bool BeginOnDevice(const std::string& path, int port);
    // Whether a successful update stores its port as the one to offer next time (the default; a
    // port of -1 is never stored).
    void RememberPort(bool remember) { rememberPort = remember; }

    // One 500 ms tick of the reset wait: blinks the prompt, reads, polls.
    ResetWait::Event Tick();
    // The transfer after the reset, then the page image deleted, whatever the outcome.
    void RunBootLoaderTransfer();
    // The transfer alone: ends the port's use and tells the result, but leaves the page image.
    void TransferFirmware();
    void DeletePageImage();
    // Ends an update whose line failed during the reset wait, as a failed exchange.
    void EndOnLineFailure();
    // Ends the update without sending anything more: the wait stops, the port is closed and
    // returned to the companion program, the page image deleted. why is the end, unless one was
    // reached before.
    void Cancel(UpdateEnd why = UpdateEnd::Cancelled);

    // The page image of this update (its name is its own).
    std::string ImagePath() const { return files.image.ImagePath(); }
    bool Armed() const { return wait.Armed(); }
    bool Ended() const { return outcome.has_value(); }
    const std::optional<UpdateOutcome>& Outcome() const { return outcome; }

private:
    class SessionReport;

    // Begin's steps around the open given.
    bool BeginWith(const std::function<bool()>& open);
    void End(UpdateOutcome end);
    // Ends the use of the port by the update: closed, the result line emptied, handed back.
    void EndPortUse();
    void ReportTransfer(const TransferResult& result);

    CKRTX_UpdateApp& app;
    Platform& platform;
    CRS232& channel;
    PortHandoff& handoff;
    UpdateFiles files;
    UpdateObserver& observer;
    ResetWait wait;
    int port = -1;   // the port opened by OpenPort
    std::string devicePath;   // the path opened by OpenDevice; empty for a port
    bool rememberPort = true;
    std::unique_ptr<File> image;   // the page image BuildImage made, open until the transfer or the cancel
    std::optional<UpdateOutcome> outcome;
};
