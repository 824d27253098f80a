// Reset detection: the armed timer tick blinks the prompt, looks for the boot loader's answer and
// polls; the posted messages then run the transfer or cancel the update.
#include "protocol/BootLoader.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/Texts.h"

namespace {
// With the 500 ms tick the prompt shows for about 2000 ms and the line is blank for about 500 ms.
constexpr uint32_t kPromptShownAtLeastMs = 1500;   // hidden on the first tick after this
constexpr uint32_t kPromptBlankAtLeastMs = 250;    // shown again on the first tick after this
}  // namespace

void CKRTX_UpdateDlg::OnTimer(int)
{
    if (updateArmed == 0 || resetDetected == 1) return;

    const uint32_t now = platform.clock.Now();
    if (promptVisible == 1) {
        if (now - promptTick > kPromptShownAtLeastMs) {
            promptVisible = 0;
            host.SetItemText(ControlId::kResultLine, "");
            promptTick = now;
        }
    } else if (promptVisible == 0) {
        if (now - promptTick > kPromptBlankAtLeastMs) {
            promptVisible = 1;
            host.SetItemText(ControlId::kResultLine, resetPrompt);
            promptTick = now;
        }
    }

    // Bytes after the answer stay queued: the transfer purges the queue before it starts.
    while (serialPort.BytesWaiting() > 0) {
        uint8_t byte = 0;
        if (serialPort.ReadAvailable(&byte, 1) != 1) break;
        if (byte == BootLoader::kResetAnswer) {
            resetDetected = 1;
            host.PostMessage(WM_RESET_DETECTED);
            break;
        }
    }

    // Also on the tick that saw the answer; resetDetected stops every later poll.
    serialPort.WriteByte(BootLoader::kResetPoll);
}

int CKRTX_UpdateDlg::OnResetDetected()
{
    // A stale notice (the update was cancelled after the answer was seen) has nothing to transfer.
    if (resetDetected != 1) return 1;

    updateArmed = 0;
    resetDetected = 0;
    host.EnableItem(ControlId::kBeginUpdate, false);
    host.EnableItem(ControlId::kDone, false);
    host.EnableItem(ControlId::kRefreshSerialPorts, false);
    host.EnableItem(ControlId::kContactInformation, false);

    RunBootLoaderTransfer();

    host.SetItemText(ControlId::kBeginUpdate, Text::kBeginUpdate);
    host.EnableItem(ControlId::kBeginUpdate, true);
    host.EnableItem(ControlId::kDone, true);
    host.EnableItem(ControlId::kRefreshSerialPorts, true);
    host.EnableItem(ControlId::kContactInformation, true);
    host.EnableSystemMenuItem(SystemCommand::kClose, true);
    host.EnableSystemMenuItem(SystemCommand::kAbout, true);
    return 1;
}

int CKRTX_UpdateDlg::OnCancelUpdate()
{
    // Only an armed update is cancelled: on an idle window the button's handler would start one.
    if (updateArmed == 1) OnBeginUpdate();
    return 1;
}
