#include "ui/CKRTX_UpdateDlg.h"

#include "app/CKRTX_UpdateApp.h"
#include "ui/Texts.h"

#include <string>

namespace {
constexpr int kCancelResult = 2;

const char* const kInstructionLines[] = {
    "- Be sure the USB cable is connected to the \"RS-232 & Prog\" port on the Pellacore AT.\n",
    "- Select your PC serial port number (only installed ports are displayed).\n",
    "- Press the \"Begin Update\" button.\n",
    "- Press and release the reset button on the back of the Pellacore AT.\n",
    "- Once the update starts, the LEDs on the front of the Pellacore AT will rapidly blink.\n",
    "- Monitor the Firmware Update Status information.\n",
    "- A message box will indicate the success of the update.",
};
}  // namespace

CKRTX_UpdateDlg::CKRTX_UpdateDlg(CKRTX_UpdateApp& app, Platform& platform, DialogHost& host)
    : serialPort(platform.serial), app(app), platform(platform), host(host)
{
    portNumbers.fill(-1);
}

// serialPort's own destructor closes the port.
CKRTX_UpdateDlg::~CKRTX_UpdateDlg() = default;

CKRTX_UpdateDlg::Position CKRTX_UpdateDlg::PlaceOnScreen(int screenWidth, int screenHeight,
                                                         int windowWidth, int windowHeight)
{
    return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 4};
}

void CKRTX_UpdateDlg::OnInitDialog()
{
    host.SetCaption(std::string(Text::kDeviceName) + " Firmware Update");
    host.AppendSystemMenuAbout(std::string("About ") + Text::kDeviceName +
                               " Update && Contact Information...");

    const Position at = PlaceOnScreen(host.ScreenWidth(), host.ScreenHeight(), host.WindowWidth(),
                                      host.WindowHeight());
    host.MoveWindow(at.x, at.y);

    boldFont = FontSpec{};
    host.SetFont(boldFont);

    std::string instructions;
    for (const char* line : kInstructionLines) instructions += line;
    host.SetItemText(ControlId::kInstructions, instructions);

    resetPrompt = "Press & release the Pellacore AT Reset button to start update.";
    host.SetItemText(ControlId::kProductLine,
                     std::string("Use for updating the ") + Text::kDeviceName + " firmware.");

    LoadFirmwareDescription();
    OnRefreshSerialPorts();

    updateArmed = 0;
    resetDetected = 0;
    timerResult = host.SetTimer(kPollTimerId, kPollTimerPeriodMs);
}

void CKRTX_UpdateDlg::OnOK()
{
}

void CKRTX_UpdateDlg::OnDone()
{
    serialPort.Close();
    ReturnReleasedPort();
    host.EndDialog(kCancelResult);
}

bool CKRTX_UpdateDlg::OnSysCommand(unsigned command)
{
    if ((command & 0xFFF0u) == SystemCommand::kAbout) {
        host.ShowAboutDialog();
        return true;
    }
    return false;
}

void CKRTX_UpdateDlg::OnContactInformation()
{
    host.ShowAboutDialog();
}

void CKRTX_UpdateDlg::OnDestroy()
{
    if (timerResult != 0) host.KillTimer(kPollTimerId);
    serialPort.Close();
}

int CKRTX_UpdateDlg::OnPostedMessage(unsigned message)
{
    switch (message) {
    case WM_RESET_DETECTED: return OnResetDetected();
    case WM_CANCEL_UPDATE: return OnCancelUpdate();
    default: return 0;
    }
}

ControlStyle CKRTX_UpdateDlg::CtlColor(int id) const
{
    if (id == ControlId::kProductLine) return {true};
    if (id == ControlId::kResultLine && updateArmed == 1) return {true};
    return {};
}

void CKRTX_UpdateDlg::ShowBox(const std::string& text, const std::string& title, MessageIcon icon,
                              const std::string& details)
{
    host.MessageBox({text, title.empty() ? app.ApplicationName() : title, icon, details});
}
