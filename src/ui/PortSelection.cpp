// Port discovery and selection: the system's port list mapped onto the 22 port choices, and the
// choice selected at every refresh.
#include "app/CKRTX_UpdateApp.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/TextCompare.h"

#include <cstdio>
#include <string>

namespace {
constexpr int kFirstPortNumber = 1;
constexpr int kLastPortNumber = 100;
// Buffer sizes of one value of the list, terminator included.
constexpr size_t kValueNameCapacity = 501;
constexpr size_t kValueDataCapacity = 51;
// A check outside 2001..2022 clears every choice.
constexpr int kNoChoice = -1;

constexpr const char* kNoSerialPortsText = "There are no serial ports installed on this computer.     ";

std::string PortName(int port)
{
    char text[16];
    std::snprintf(text, sizeof text, "COM%d", port);
    return text;
}

}  // namespace

void CKRTX_UpdateDlg::OnRefreshSerialPorts()
{
    host.BeginWaitCursor();
    host.EnableItem(ControlId::kBeginUpdate, false);

    // The command line's port overrides the remembered one, which is then not even read.
    int preferredPort = app.commandLinePort;
    if (preferredPort == -1) preferredPort = app.GetProfileInt(kSettingsSection, kComPortEntry, -1);

    RebuildPortTable();
    EnablePresentPortChoices();

    for (int i = 0; i < ControlId::kPortChoiceCount; ++i) {
        const int id = ControlId::kFirstPortChoice + i;
        const int port = portNumbers[static_cast<size_t>(i)];
        if (port == -1) {
            host.ShowItem(id, false);
            host.EnableItem(id, false);
            host.SetItemToolTip(id, "");
        } else {
            host.ShowItem(id, true);
            host.EnableItem(id, true);
            host.SetItemText(id, PortName(port));
            host.SetItemToolTip(id, platform.ports.Describe(port));
        }
    }

    bool selected = false;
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
        host.CheckRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice, kNoChoice);
    }

    host.EndWaitCursor();
}

void CKRTX_UpdateDlg::RebuildPortTable()
{
    portPresent.fill(0);
    portNumbers.fill(-1);

    if (!OpenSerialCommKey()) {
        ShowBox(kNoSerialPortsText, "", MessageIcon::Exclamation);
        return;
    }

    int found = 0;
    std::string name, data;
    for (int index = 0; ReadSerialCommValue(index, name, data) == 0; ++index) {
        for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n) {
            if (!EqualIgnoringCase(data, PortName(n))) continue;
            portPresent[static_cast<size_t>(n - 1)] = 1;
            ++found;
            break;
        }
    }
    CloseSerialCommKey();

    if (found == 0) return;
    size_t slot = 0;
    for (int n = kFirstPortNumber; n <= kLastPortNumber && slot < portNumbers.size(); ++n) {
        if (portPresent[static_cast<size_t>(n - 1)] == 1) portNumbers[slot++] = n;
    }
}

void CKRTX_UpdateDlg::EnablePresentPortChoices()
{
    for (int i = 0; i < ControlId::kPortChoiceCount; ++i) {
        if (portNumbers[static_cast<size_t>(i)] != -1) host.EnableItem(ControlId::kFirstPortChoice + i, true);
    }
}

bool CKRTX_UpdateDlg::OpenSerialCommKey()
{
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
    if (serialCommKey == nullptr) return kInvalidHandle;
    return serialCommKey->ReadValue(index, name, data, kValueNameCapacity, kValueDataCapacity);
}

void CKRTX_UpdateDlg::CloseSerialCommKey()
{
    if (serialCommKey == nullptr) return;
    serialCommKey->Close();
    serialCommKey = nullptr;
}

int CKRTX_UpdateDlg::CheckedPort() const
{
    const int id = host.GetCheckedRadioButton(ControlId::kFirstPortChoice, ControlId::kLastPortChoice);
    if (id < ControlId::kFirstPortChoice || id > ControlId::kLastPortChoice) return -1;
    return portNumbers[static_cast<size_t>(id - ControlId::kFirstPortChoice)];
}
