/*
 * Runs one firmware update over a serial line: Begin checks the firmware file, opens the port or
 * device path, builds the page image and arms the reset wait; the host then calls Tick until it
 * reports TransferDue or LineFailed and then calls Transfer, or calls Cancel. Every path ends in
 * End, which keeps only the first outcome and stamps it with the port and device path. Reports to
 * the person go through the UpdateObserver, and SessionReport adapts the boot loader session's
 * callbacks to it.
 */
#include "job/UpdateJob.h"

#include "app/Texts.h"
#include "job/FirmwareRelease.h"
#include "protocol/BootLoader.h"
#include "protocol/Deadline.h"
#include "protocol/TransferTexts.h"
#include "serial/PortOpening.h"
#include "serial/PortTable.h"

#include <utility>

namespace {
// Pause between a successful open and the rest of the start, so the line settles.
constexpr uint32_t kAfterOpenWaitMs = 200;

// The line settings the boot loader expects, used whole by OpenWithHandoff and field by field by
// OpenPath.
constexpr LineRequest kUpdateLine = {BootLoader::kBaudRate, BootLoader::kParity, BootLoader::kDataBits,
                                     BootLoader::kStopBits};

std::string UnableToOpenPortText(const std::string& name)
{
    return "Unable to open serial port " + name + "     ";
}

// Any outcome not listed, such as NoResponse, becomes DeviceFailed.
UpdateEnd EndOf(TransferOutcome outcome)
{
    switch (outcome) {
    case TransferOutcome::Completed: return UpdateEnd::Updated;
    case TransferOutcome::Interrupted: return UpdateEnd::Interrupted;
    case TransferOutcome::ImageUnopenable:
    case TransferOutcome::ImageUnreadable:
    case TransferOutcome::NoWholePage: return UpdateEnd::ImageFailed;
    default: return UpdateEnd::DeviceFailed;
    }
}
}  // namespace

// The session's reports, worded for a person.
class UpdateJob::SessionReport : public SessionObserver {
public:
    explicit SessionReport(UpdateObserver& observer) : observer(observer) {}
    void OnBootLoaderVersion(const std::string& reply) override
    {
        observer.OnStatusLine(StatusLine::BootLoaderVersion, TransferText::BootLoaderVersionLine(reply));
    }
    // The progress line is set before the observer gets the raw page numbers.
    void OnPageStarted(uint32_t page, uint32_t pageCount) override
    {
        observer.OnStatusLine(StatusLine::Progress, TransferText::ProgressLine(page, pageCount));
        observer.OnPageStarted(page, pageCount);
    }
    bool StopRequested() override { return observer.StopRequested(); }
    void OnTrace(const TraceEvent& event) override { observer.OnTrace(event); }

private:
    UpdateObserver& observer;
};

UpdateJob::UpdateJob(Platform& platform, CRS232& channel, PortHandoff& handoff, UpdateFiles files,
                     UpdateObserver& observer)
    : platform(platform), channel(channel), handoff(handoff), files(std::move(files)), observer(observer),
      wait(channel, platform.clock)
{
    // this-> is needed because the parameter files was moved from and shadows the member; each job
    // gets its own page image name.
    this->files.image.name = UniquePageImageName();
}

void UpdateJob::End(UpdateOutcome end)
{
    // The first outcome wins: a later End, e.g. from the Cancel after a failed build, is ignored.
    if (outcome) return;
    // Port and device path are the values at the moment of ending; port is set only after a
    // successful open.
    end.port = port;
    end.devicePath = devicePath;
    outcome = std::move(end);
}

bool UpdateJob::CheckFirmware()
{
    const FirmwareCheck check = CheckAndReportFirmware(platform.files, files.programDir, files.firmwareFile, observer);
    if (!check.usable) End(OutcomeOf(UpdateEnd::FirmwareUnusable, *check.message, check.error));
    return check.usable;
}

bool UpdateJob::OpenPort(int portToOpen)
{
    observer.OnStatusLine(StatusLine::BootLoaderVersion, "");
    observer.OnStatusLine(StatusLine::Progress, "");
    observer.OnStatusLine(StatusLine::Result, "");

    // On failure the port borrowed through handoff is handed back before the outcome is recorded.
    const PortOpening opening = OpenWithHandoff(channel, handoff, portToOpen, kUpdateLine);
    if (!opening.opened) {
        observer.OnStatusLine(StatusLine::Result, "");
        const Message message{UnableToOpenPortText(PortName(portToOpen)), Text::kUpdateErrorTitle, MessageIcon::Exclamation,
                              opening.error.Details(), opening.error.fault};
        observer.OnMessage(message);
        handoff.ReturnReleasedPort();
        End(OutcomeOf(UpdateEnd::PortUnopenable, message, opening.error));
        return false;
    }
    port = portToOpen;
    // Blocks the calling thread for the settle time.
    Deadline(platform.clock, kAfterOpenWaitMs).SleepUntilReached();
    return true;
}

bool UpdateJob::OpenDevice(const std::string& path, int portOfPath)
{
    observer.OnStatusLine(StatusLine::BootLoaderVersion, "");
    observer.OnStatusLine(StatusLine::Progress, "");
    observer.OnStatusLine(StatusLine::Result, "");

    // The path is kept even when opening it fails, so the outcome names it.
    devicePath = path;
    if (channel.OpenPath(path, portOfPath, kUpdateLine.baud, kUpdateLine.parity, kUpdateLine.dataBits,
                         kUpdateLine.stopBits) == 0) {
        const Message message{UnableToOpenPortText(path), Text::kUpdateErrorTitle, MessageIcon::Exclamation,
                              channel.LastError().Details(), channel.LastError().fault};
        observer.OnMessage(message);
        End(OutcomeOf(UpdateEnd::PortUnopenable, message, channel.LastError()));
        return false;
    }
    port = portOfPath;
    Deadline(platform.clock, kAfterOpenWaitMs).SleepUntilReached();
    return true;
}

bool UpdateJob::BuildImage()
{
    // On success the built image is kept for the transfer.
    PageImageBuild build = BuildPageImage(platform.files, files.programDir + files.firmwareFile, files.image);
    if (build.Built()) {
        image = std::move(build.image);
        return true;
    }
    observer.OnMessage(*build.message);
    End(OutcomeOf(UpdateEnd::ImageFailed, *build.message, build.error));
    return false;
}

bool UpdateJob::Begin(const UpdateTarget& target)
{
    // A stop asked for between the steps ends the update there, as a cancel: nothing was sent yet.
    auto stopped = [this] {
        if (!observer.StopRequested()) return false;
        Cancel();
        return true;
    };
    // A temporary directory that cannot be used ends the update before the port is opened (which
    // raises DTR): the build that is refused there says why, and writes nothing.
    auto imagePlaceRefused = [this] {
        if (files.image.tempDirProblem.empty()) return false;
        // The build runs only for its refusal, which shows the message and records ImageFailed.
        BuildImage();
        return true;
    };
    // Short-circuit order: stop, firmware check, temporary directory, stop, open; each step that
    // fails has already recorded an outcome.
    if (stopped() || !CheckFirmware() || imagePlaceRefused() || stopped() || !Open(target)) return false;
    observer.OnPortOpened(port);
    if (stopped()) return false;
    if (!BuildImage()) {
        // End has already kept ImageFailed, so this Cancel only closes the port, returns a
        // borrowed one and deletes the image.
        Cancel();
        return false;
    }
    if (stopped()) return false;
    // The reset wait is armed last, after the port is open and the image is built.
    wait.Arm();
    observer.OnResetAwaited();
    return true;
}

bool UpdateJob::Open(const UpdateTarget& target)
{
    return target.devicePath.empty() ? OpenPort(target.port) : OpenDevice(target.devicePath, target.port);
}

UpdateJob::State UpdateJob::Tick()
{
    // Once an outcome exists, every tick reports Ended.
    if (outcome) return State::Ended;
    // After the wait is disarmed, later ticks keep returning TransferDue or LineFailed until
    // Transfer runs.
    if (waitState != State::WaitingForReset || !wait.Armed()) return waitState;
    const ResetWait::Tick tick = wait.OnTick();
    if (tick.prompt) observer.OnResetPrompt(*tick.prompt);
    // The answer is looked for before the tick's poll goes out.
    if (tick.event == ResetWait::Event::ResetSeen) observer.OnTrace(TraceEvent::Of(TraceKind::ResetSeen));
    if (tick.pollSent) observer.OnTrace(TraceEvent::Of(TraceKind::PollSent));
    switch (tick.event) {
    case ResetWait::Event::Waiting: return waitState;
    case ResetWait::Event::ResetSeen: waitState = State::TransferDue; break;
    case ResetWait::Event::LineFailed:
        observer.OnTrace(TraceEvent::Of(TraceKind::LineFailed, TraceStep::ResetAnswer));
        waitState = State::LineFailed;
        break;
    }
    // A decisive event disarms the wait, so later ticks stop at the check above and no longer call
    // OnTick.
    wait.Disarm();
    return waitState;
}

void UpdateJob::EndPortUse()
{
    channel.Close();
    observer.OnStatusLine(StatusLine::Result, "");
    observer.OnPortUseEnded();
    handoff.ReturnReleasedPort();
}

void UpdateJob::Transfer()
{
    // Does nothing after the end or while the reset is still awaited.
    if (outcome || waitState == State::WaitingForReset) return;
    if (waitState == State::LineFailed) {
        EndOnLineFailure();
    } else {
        observer.OnTransferStarting();
        TransferFirmware();
    }
    // The page image is deleted on both branches.
    DeletePageImage();
}

void UpdateJob::TransferFirmware()
{
    // The port opened at the start is given up here too, so the idle window holds no port and a
    // port borrowed from the companion program goes back.
    const FirmwareCheck check = CheckAndReportFirmware(platform.files, files.programDir, files.firmwareFile, observer);
    // The firmware file is checked again before sending; if it is gone the port is released and
    // the outcome is FirmwareUnusable.
    if (!check.usable) {
        EndPortUse();
        End(OutcomeOf(UpdateEnd::FirmwareUnusable, *check.message, check.error));
        return;
    }

    observer.OnStatusLine(StatusLine::BootLoaderVersion, "");
    observer.OnStatusLine(StatusLine::Progress, "");
    observer.OnStatusLine(StatusLine::Result, "");

    SessionReport report(observer);
    // The session receives the built image by move when it calls this opener.
    const PageImageOpener openImage = [this](SystemError& error) {
        return TakeBuiltImage(platform.files, files.image, std::move(image), error);
    };
    ReportTransfer(RunBootLoaderSession(channel, platform.clock, openImage, report));
}

void UpdateJob::ReportTransfer(const TransferResult& result)
{
    UpdateOutcome end = OutcomeOf(EndOf(result.outcome), {}, result.error);
    end.bootLoaderVersion = result.bootLoaderVersion;
    end.pagesSent = result.pagesSent;
    end.pageCount = result.pageCount;

    if (result.outcome == TransferOutcome::Completed) {
        // The device has its firmware even when the port cannot be remembered; the details say so.
        const std::string remembered = observer.OnUpdated(channel.PortNumber());
        EndPortUse();
        observer.OnStatusLine(StatusLine::Result, TransferText::SuccessResult());
        end.message = {TransferText::SuccessText(), Text::kUpdateCompleteTitle, MessageIcon::Information, remembered};
    } else if (result.outcome == TransferOutcome::ImageUnopenable) {
        EndPortUse();
        end.message = {TransferText::kUnopenableImage, Text::kUpdateErrorTitle, MessageIcon::None,
                       result.error.Details()};
    } else {
        EndPortUse();
        observer.OnStatusLine(StatusLine::Result, TransferText::kFailedResult);
        end.message = {TransferText::FirstLine(result.outcome) + TransferText::FailureBody(), Text::kUpdateErrorTitle,
                       MessageIcon::Exclamation, result.error.Details(), result.error.fault};
    }
    // Each transfer result is shown, then recorded as the outcome.
    observer.OnMessage(end.message);
    End(std::move(end));
}

void UpdateJob::DeletePageImage()
{
    // The image in memory is dropped first; the :: call reaches the free function that removes the
    // file, not this member.
    image.reset();
    ::DeletePageImage(platform.files, files.image);
}

void UpdateJob::EndOnLineFailure()
{
    // A line that fails while the reset is awaited is reported as a transfer with no response,
    // carrying the last I/O error; EndOf turns it into DeviceFailed.
    TransferResult silent;
    silent.outcome = TransferOutcome::NoResponse;
    silent.error = channel.LastIoError();
    ReportTransfer(silent);
}

void UpdateJob::Cancel(UpdateEnd why)
{
    // Usable at any step: the wait is disarmed, the port closed and returned, and the image
    // deleted before the outcome is recorded; an outcome that already exists is kept.
    wait.Disarm();
    channel.Close();
    handoff.ReturnReleasedPort();
    DeletePageImage();
    End(OutcomeOf(why));
}
