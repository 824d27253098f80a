// The update on the window: Begin/Cancel Update, the reset wait on timer 10, the transfer on the
// posted reset notice, the firmware description and the hand-off's return.
#include "app/Texts.h"
#include "job/FirmwareRelease.h"
#include "job/PortMemory.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/WaitCursor.h"

#include <string>

UpdateFiles CKRTX_UpdateDlg::Files() const
{
    return {programDir, firmwareFile, {tempDir, tempDirProblem}};
}

void CKRTX_UpdateDlg::LoadFirmwareDescription()
{
    const ReleaseLoad load = LoadFirmwareRelease(platform.files, programDir + kDescriptionFileName, programDir, *this);
    firmwareVersion = load.release ? load.release->version : "";
    firmwareFile = load.release ? load.release->fileName : "";
    if (!load.release) host.EnableItem(ControlId::kBeginUpdate, false);
}

void CKRTX_UpdateDlg::ReturnReleasedPort()
{
    handoff.ReturnReleasedPort();
}

void CKRTX_UpdateDlg::OnBeginUpdate()
{
    StartUpdate();
}

void CKRTX_UpdateDlg::StartUpdate()
{
    if (updateArmed != 0) {
        CancelUpdate();
        return;
    }

    WaitCursor busy(host);
    // The window is locked once the port is open (OnPortOpened).
    job.emplace(platform, serialPort, handoff, Files(), static_cast<UpdateObserver&>(*this));
    if (!job->Begin(UpdateTarget::Port(CheckedPort()))) {
        // Nothing was opened, or nothing more is to be done: the update has ended.
        if (job->Outcome()->port < 0) return;
        // A failed build has told the person why; the posted cancel unlocks the window once this
        // handler has returned, as if Cancel Update had been pressed.
        host.PostPrivateMessage(PrivateMessage::WM_CANCEL_UPDATE);
    }
    updateArmed = 1;
    resetDetected = 0;
}

void CKRTX_UpdateDlg::LockWindow(int chosenPort)
{
    host.SetItemText(ControlId::kBeginUpdate, Text::kCancelUpdate);
    for (int i = 0; i < ControlId::kPortChoiceCount; ++i) {
        const int32_t slotPort = portNumbers[static_cast<size_t>(i)];
        if (slotPort != chosenPort && slotPort != -1) host.EnableItem(ControlId::kFirstPortChoice + i, false);
    }
    host.EnableItem(ControlId::kDone, false);
    host.EnableItem(ControlId::kContactInformation, false);
    host.EnableItem(ControlId::kRefreshSerialPorts, false);
    host.EnableSystemMenuItem(SystemCommand::kClose, false);
    host.EnableSystemMenuItem(SystemCommand::kAbout, false);
}

void CKRTX_UpdateDlg::UnlockButtonsAndMenu()
{
    host.EnableItem(ControlId::kRefreshSerialPorts, true);
    host.EnableItem(ControlId::kDone, true);
    host.EnableItem(ControlId::kContactInformation, true);
    host.EnableSystemMenuItem(SystemCommand::kClose, true);
    host.EnableSystemMenuItem(SystemCommand::kAbout, true);
}

// Nothing is sent to the device: the port is closed as it stands.
void CKRTX_UpdateDlg::CancelUpdate()
{
    WaitCursor busy(host);
    updateArmed = 0;
    resetDetected = 0;
    if (job) job->Cancel();
    host.SetItemText(ControlId::kBeginUpdate, Text::kBeginUpdate);
    host.SetItemText(ControlId::kResultLine, "");
    EnablePresentPortChoices();
    UnlockButtonsAndMenu();
}

void CKRTX_UpdateDlg::OnTimer(int)
{
    if (updateArmed == 0 || resetDetected == 1 || !job) return;
    switch (job->Tick()) {
    case UpdateJob::State::TransferDue:
        resetDetected = 1;
        host.PostPrivateMessage(PrivateMessage::WM_RESET_DETECTED);
        break;
    case UpdateJob::State::LineFailed:
        // The device was unplugged while the reset was awaited: the update ends at once, as a
        // failed exchange, instead of polling a dead line.
        RunToIdle([this] { job->Transfer(); });
        break;
    case UpdateJob::State::WaitingForReset:
    case UpdateJob::State::Ended: break;
    }
}

int CKRTX_UpdateDlg::OnResetDetected()
{
    // A stale notice (the update was cancelled after the answer was seen) has nothing to transfer.
    if (resetDetected != 1) return 1;
    RunToIdle([this] { RunBootLoaderTransfer(); });
    return 1;
}

template <class End>
void CKRTX_UpdateDlg::RunToIdle(End end)
{
    updateArmed = 0;
    resetDetected = 0;
    host.EnableItem(ControlId::kBeginUpdate, false);
    host.EnableItem(ControlId::kDone, false);
    host.EnableItem(ControlId::kRefreshSerialPorts, false);
    host.EnableItem(ControlId::kContactInformation, false);

    end();

    host.SetItemText(ControlId::kBeginUpdate, Text::kBeginUpdate);
    host.EnableItem(ControlId::kBeginUpdate, true);
    UnlockButtonsAndMenu();
}

int CKRTX_UpdateDlg::OnCancelUpdate()
{
    // Only an armed update is cancelled: on an idle window the button's handler would start one.
    if (updateArmed == 1) OnBeginUpdate();
    return 1;
}

void CKRTX_UpdateDlg::RunBootLoaderTransfer()
{
    WaitCursor busy(host);
    if (job) job->Transfer();
}

void CKRTX_UpdateDlg::OnPortOpened(int port)
{
    LockWindow(port);
}

std::string CKRTX_UpdateDlg::OnUpdated(int port)
{
    return RememberPort(app, port);
}
