// Update start and cancel: the Begin/Cancel Update button and the wait without messages.
#include "protocol/BootLoader.h"
#include "protocol/Deadline.h"
#include "protocol/WaitCursor.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/Texts.h"

#include <string>

namespace {
// Pause between a successful open and the locking of the window.
constexpr uint32_t kAfterOpenWaitMs = 200;

std::string UnableToOpenPortText(int port)
{
    return "Unable to open serial port COM" + std::to_string(port) + "     ";
}
}  // namespace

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
    if (!CheckFirmwareFile()) return;

    host.SetItemText(ControlId::kBootLoaderVersionLine, "");
    host.SetItemText(ControlId::kProgressLine, "");
    host.SetItemText(ControlId::kResultLine, "");

    const int port = CheckedPort();
    using namespace BootLoader;
    if (serialPort.Open(port, kBaudRate, kParity, kDataBits, kStopBits) == 0) {
        RequestPortRelease(port);
        if (serialPort.Open(port, kBaudRate, kParity, kDataBits, kStopBits) == 0) {
            host.SetItemText(ControlId::kResultLine, "");
            ShowBox(UnableToOpenPortText(port), Text::kUpdateErrorTitle, MessageIcon::Exclamation,
                    serialPort.LastError().Details());
            ReturnReleasedPort();
            return;
        }
    }

    BusyWait(kAfterOpenWaitMs);

    host.SetItemText(ControlId::kBeginUpdate, Text::kCancelUpdate);
    for (int i = 0; i < ControlId::kPortChoiceCount; ++i) {
        const int32_t slotPort = portNumbers[static_cast<size_t>(i)];
        if (slotPort != port && slotPort != -1) host.EnableItem(ControlId::kFirstPortChoice + i, false);
    }
    host.EnableItem(ControlId::kDone, false);
    host.EnableItem(ControlId::kContactInformation, false);
    host.EnableItem(ControlId::kRefreshSerialPorts, false);
    host.EnableSystemMenuItem(SystemCommand::kClose, false);
    host.EnableSystemMenuItem(SystemCommand::kAbout, false);

    // A failed build has told the person why; the posted cancel unlocks the window once this
    // handler has returned, as if Cancel Update had been pressed.
    if (!BuildPageImage()) host.PostMessage(WM_CANCEL_UPDATE);

    promptTick = platform.clock.Now();
    promptVisible = 1;
    updateArmed = 1;
    resetDetected = 0;
}

// Nothing is sent to the device: the port is closed as it stands.
void CKRTX_UpdateDlg::CancelUpdate()
{
    WaitCursor busy(host);
    updateArmed = 0;
    resetDetected = 0;
    serialPort.Close();
    host.SetItemText(ControlId::kBeginUpdate, Text::kBeginUpdate);
    host.SetItemText(ControlId::kResultLine, "");
    EnablePresentPortChoices();
    ReturnReleasedPort();
    host.EnableItem(ControlId::kRefreshSerialPorts, true);
    host.EnableItem(ControlId::kDone, true);
    host.EnableItem(ControlId::kContactInformation, true);
    host.EnableSystemMenuItem(SystemCommand::kClose, true);
    host.EnableSystemMenuItem(SystemCommand::kAbout, true);
    DeletePageImage();
}

void CKRTX_UpdateDlg::BusyWait(uint32_t ms)
{
    if (ms == 0) return;
    Deadline(platform.clock, ms).SleepUntilReached();
}
