// Port discovery and selection: the system's port list mapped onto the 22 port choices, and the
// choice selected at every refresh.
#include "app/CKRTX_UpdateApp.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/WaitCursor.h"

#include <string>

// The 22 choice controls map one-to-one onto the offered-port slots, so index i below means the
// same slot for a control id and for portNumbers.
static_assert(ControlId::kPortChoiceCount == kOfferedPortSlots, "one port choice per offered port");

namespace {
// A check outside 2001..2022 clears every choice.
constexpr int kNoChoice = -1;
}  // namespace

// Begin Update is disabled first and enabled again only when a choice ends up checked and a
// firmware file name was loaded. The preferred port is read before the table is rebuilt.
void CKRTX_UpdateDlg::OnRefreshSerialPorts()
{
    WaitCursor busy(host);
    host.EnableItem(ControlId::kBeginUpdate, false);

    const int preferredPort = app.PreferredPort();

    RebuildPortTable();
    EnablePresentPortChoices();

    // New port numbers that could not be written back last only for this run; the tooltips say so.
    const std::string listProblem = PortListProblemText(platform.ports.WriteProblem());
    for (int i = 0; i < ControlId::kPortChoiceCount; ++i) {
        const int id = ControlId::kFirstPortChoice + i;
        const int port = portNumbers[static_cast<size_t>(i)];
        if (port == -1) {
            // Hidden slots are also disabled and lose their tooltip, so nothing from an earlier
            // refresh stays on them.
            host.ShowItem(id, false);
            host.EnableItem(id, false);
            host.SetItemToolTip(id, "");
        } else {
            host.ShowItem(id, true);
            host.EnableItem(id, true);
            host.SetItemText(id, PortName(port));
            std::string tip = platform.ports.Describe(port);
            // A blank line separates the port's description from the list problem; with no
            // description, the tooltip is the problem text alone.
            if (!listProblem.empty()) tip += (tip.empty() ? "" : "\n\n") + listProblem;
            host.SetItemToolTip(id, tip);
        }
    }

    bool selected = false;
    // The preferred port's choice wins only when that port is still offered. Otherwise the first
    // slot is checked if it holds a port. For example, a preferred port absent from the list with
    // slot 0 holding a port checks choice 2001.
    if (preferredPort != -1) {
        for (int i = 0; i < ControlId::kPortChoiceCount && !selected; ++i) {
            if (portNumbers[static_cast<size_t>(i)] != preferredPort) continue;
            host.CheckRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice,
                                  ControlId::kFirstPortChoice + i);
            selected = true;
        }
    }
    if (!selected && portNumbers[0] != -1) {
        host.CheckRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice, ControlId::kFirstPortChoice);
        selected = true;
    }
    if (selected) {
        if (!firmwareFile.empty()) host.EnableItem(ControlId::kBeginUpdate, true);
    } else {
        // No port is offered, so every choice is cleared and Begin Update stays disabled.
        host.CheckRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice, kNoChoice);
    }
}

void CKRTX_UpdateDlg::RebuildPortTable()
{
    // Both tables are reset before reading, so a list that cannot be opened leaves every choice
    // hidden.
    portPresent.fill(0);
    portNumbers.fill(-1);

    if (!OpenSerialCommKey()) {
        ShowBox({kNoSerialPortsText, "", MessageIcon::Exclamation, platform.ports.ReadProblem()});
        return;
    }

    int found = 0;
    std::string name, data;
    // Reading stops at the first nonzero result, whether that is the end of the list, an error, or
    // a closed list. A value whose data gives port number n marks index n - 1; for example, port 1
    // marks index 0.
    for (int index = 0; ReadSerialCommValue(index, name, data) == 0; ++index) {
        if (const int n = PortNumberOf(data)) {
            portPresent[static_cast<size_t>(n - 1)] = 1;
            ++found;
        }
    }
    CloseSerialCommKey();

    // When nothing was found, portNumbers keeps -1 in every slot.
    if (found > 0) portNumbers = OfferPorts(portPresent);
}

// Enables offered choices only; it neither shows nor disables any. CancelUpdate relies on this to
// undo LockWindow's disabling.
void CKRTX_UpdateDlg::EnablePresentPortChoices()
{
    for (int i = 0; i < ControlId::kPortChoiceCount; ++i) {
        if (portNumbers[static_cast<size_t>(i)] != -1) host.EnableItem(ControlId::kFirstPortChoice + i, true);
    }
}

bool CKRTX_UpdateDlg::OpenSerialCommKey()
{
    // serialCommKey is set only when the open succeeds; null means closed, and the read and close
    // calls test for it.
    if (!platform.ports.Open()) {
        serialCommKey = nullptr;
        return false;
    }
    serialCommKey = &platform.ports;
    return true;
}

int CKRTX_UpdateDlg::ReadSerialCommValue(int index, std::string& name, std::string& data)
{
    constexpr int kInvalidHandle = 6;
    // Any nonzero result ends the reading loop in RebuildPortTable.
    if (serialCommKey == nullptr) return kInvalidHandle;
    return serialCommKey->ReadValue(index, name, data, kPortValueNameCapacity, kPortValueDataCapacity);
}

void CKRTX_UpdateDlg::CloseSerialCommKey()
{
    if (serialCommKey == nullptr) return;
    serialCommKey->Close();
    serialCommKey = nullptr;
}

int CKRTX_UpdateDlg::CheckedPort() const
{
    // GetCheckedRadioButton returns 0 when nothing is checked, which falls outside the range and
    // gives -1. A checked hidden slot also gives -1 from portNumbers.
    const int id = host.GetCheckedRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice);
    if (id < ControlId::kFirstPortChoice || id > ControlId::kLastPortChoice) return -1;
    return portNumbers[static_cast<size_t>(id - ControlId::kFirstPortChoice)];
}
