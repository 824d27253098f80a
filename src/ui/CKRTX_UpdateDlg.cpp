/*
 * Drives the main update window. At start it places the window, sets its texts, reads the firmware
 * description and the serial ports, and starts the poll timer. After that it turns toolkit events
 * (Done, the system menu, posted private messages, control colors) into calls on the host. It also
 * relays the update job's events (status lines, message boxes, the reset prompt, page progress,
 * stop requests) to the window. updateArmed, resetDetected and timerResult are shared with the
 * rest of the class, and State gathers them with the port and job details.
 */
#include "ui/CKRTX_UpdateDlg.h"

#include "app/CKRTX_UpdateApp.h"
#include "app/Texts.h"
#include "ui/PlaceOnScreen.h"

#include <string>
#include <utility>

// The window's poll timer is the reset wait's tick.
static_assert(static_cast<uint32_t>(kPollTimerPeriodMs) == kResetTickPeriodMs);

namespace {
// The result EndDialog receives when Done closes the window.
constexpr int kCancelResult = 2;

// Joined in this order into one text; every line but the last ends with a line break.
const char* const kInstructionLines[] = {
    "- Be sure the USB cable is connected to the \"RS-232 & Prog\" port on the Pellacore AT.\n",
    "- Select your PC serial port number (only installed ports are displayed).\n",
    "- Press the \"Begin Update\" button.\n",
    "- Press and release the reset button on the back of the Pellacore AT.\n",
    "- Once the update starts, the LEDs on the front of the Pellacore AT will rapidly blink.\n",
    "- Monitor the Firmware Update Status information.\n",
    "- A message box will indicate the success of the update.",
};

// Gives each job status line its control; a value outside the enumeration falls through to the
// result line.
int ControlOf(StatusLine line)
{
    switch (line) {
    case StatusLine::FirmwareFile: return ControlId::kFirmwareFileLine;
    case StatusLine::FirmwareVersion: return ControlId::kFirmwareVersionLine;
    case StatusLine::BootLoaderVersion: return ControlId::kBootLoaderVersionLine;
    case StatusLine::Progress: return ControlId::kProgressLine;
    case StatusLine::Result: return ControlId::kResultLine;
    }
    return ControlId::kResultLine;
}
}  // namespace

CKRTX_UpdateDlg::CKRTX_UpdateDlg(CKRTX_UpdateApp& app, Platform& platform, DialogHost& host,
                                 WindowDirectories directories)
    : app(app),
      platform(platform),
      host(host),
      handoff(platform.windows, platform.clock),
      serialPort(platform.serial),
      programDir(std::move(directories.programDir)),
      tempDir(std::move(directories.tempDir)),
      tempDirProblem(std::move(directories.tempDirProblem))
{
    // -1 marks an empty port slot until the ports are read.
    portNumbers.fill(-1);
}

// The job goes first (it refers to serialPort and the hand-off); serialPort's own destructor then
// closes the port.
CKRTX_UpdateDlg::~CKRTX_UpdateDlg() = default;

void CKRTX_UpdateDlg::OnInitDialog()
{
    host.SetCaption(std::string(Text::kDeviceName) + " Firmware Update");
    host.AppendSystemMenuAbout(std::string("About ") + Text::kDeviceName +
                               " Update && Contact Information...");

    const ScreenPosition at = PlaceOnScreen(host.ScreenWidth(), host.ScreenHeight(), host.WindowWidth(),
                                      host.WindowHeight());
    host.MoveWindow(at.x, at.y);

    // A default FontSpec is set on the window before any text is placed.
    boldFont = FontSpec{};
    host.SetFont(boldFont);

    std::string instructions;
    for (const char* line : kInstructionLines) instructions += line;
    host.SetItemText(ControlId::kInstructions, instructions);

    // Kept so that OnResetPrompt can show it on the result line later.
    resetPrompt = kResetPromptText;
    host.SetItemText(ControlId::kProductLine,
                     std::string("Use for updating the ") + Text::kDeviceName + " firmware.");

    LoadFirmwareDescription();
    OnRefreshSerialPorts();

    // The window starts with no update armed and no reset seen; a timerResult of 0 means no timer
    // was made, and OnDestroy then kills none.
    updateArmed = 0;
    resetDetected = 0;
    timerResult = host.SetTimer(kPollTimerId, kPollTimerPeriodMs);
}

// Does nothing, so the OK command leaves the window open; only Done ends it.
void CKRTX_UpdateDlg::OnOK()
{
}

void CKRTX_UpdateDlg::OnDone()
{
    // The port is closed before the released port is returned, so the companion is told only after
    // this program has let it go.
    serialPort.Close();
    ReturnReleasedPort();
    host.EndDialog(kCancelResult);
}

bool CKRTX_UpdateDlg::OnSysCommand(unsigned command)
{
    // The low four bits of the command are masked off before it is compared with the About item.
    if ((command & 0xFFF0u) == SystemCommand::kAbout) {
        host.ShowAboutDialog();
        return true;
    }
    // Every other command returns false and is not handled here.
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
    case PrivateMessage::WM_RESET_DETECTED: return OnResetDetected();
    case PrivateMessage::WM_CANCEL_UPDATE: return OnCancelUpdate();
    // Any other posted message gives 0.
    default: return 0;
    }
}

ControlStyle CKRTX_UpdateDlg::CtlColor(int id) const
{
    if (id == ControlId::kProductLine) return {true};
    // The result line gets the style only while an update is armed; the product line always gets
    // it.
    if (id == ControlId::kResultLine && updateArmed == 1) return {true};
    return {};
}

UpdateWindowState CKRTX_UpdateDlg::State() const
{
    // With no job, the image path is empty and there is no outcome.
    return {updateArmed == 1,
            resetDetected == 1,
            timerResult != 0,
            serialPort.IsOpen(),
            serialCommKey != nullptr,
            firmwareVersion,
            firmwareFile,
            resetPrompt,
            portPresent,
            portNumbers,
            CheckedPort(),
            handoff.ReleasedPort(),
            job ? job->ImagePath() : "",
            job ? job->Outcome() : std::nullopt};
}

void CKRTX_UpdateDlg::ShowBox(const Message& message)
{
    Message shown = message;
    // The caller's message is copied, so only the shown copy takes the application's name when its
    // title is empty.
    if (shown.title.empty()) shown.title = app.ApplicationName();
    host.ShowMessageBox(shown);
}

// ---- The job's events on the window ----

void CKRTX_UpdateDlg::OnStatusLine(StatusLine line, const std::string& text)
{
    host.SetItemText(ControlOf(line), text);
}

void CKRTX_UpdateDlg::OnMessage(const Message& message)
{
    ShowBox(message);
}

void CKRTX_UpdateDlg::OnFirmwareUnavailable()
{
    host.EnableItem(ControlId::kBeginUpdate, false);
}

void CKRTX_UpdateDlg::OnPortUseEnded()
{
    EnablePresentPortChoices();
}

void CKRTX_UpdateDlg::OnResetPrompt(bool shown)
{
    // Hiding the prompt empties the result line.
    host.SetItemText(ControlId::kResultLine, shown ? resetPrompt : "");
}

// The whole window is repainted for every fourth page only; every page lets one message through.
void CKRTX_UpdateDlg::OnPageStarted(uint32_t page, uint32_t pageCount)
{
    host.ShowProgress(static_cast<int>(page), static_cast<int>(pageCount));
    // Repaints pages 1, 5, 9 and so on; page 0 wraps to 4294967295, which leaves 3 after % 4, so
    // it is not repainted.
    if ((page - 1) % 4 == 0) host.RepaintNow();
    host.PostPaintAndPumpMessage();
}

bool CKRTX_UpdateDlg::StopRequested()
{
    // Whether a stop was asked for is decided by the host alone.
    return host.StopRequested();
}
