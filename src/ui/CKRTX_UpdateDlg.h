#pragma once
#include "platform/Platform.h"
#include "serial/CRS232.h"
#include "ui/ControlIds.h"
#include "ui/DialogHost.h"

#include <array>
#include <cstdint>
#include <string>

class CKRTX_UpdateApp;

// The update window's logic: its fields, states and handlers. It talks to a DialogHost by control
// id and to the machine through the Platform, never to a toolkit. The handlers of each subject live
// in the folder of that subject (serial/, firmware/, protocol/); this file is the window's whole shape.
class CKRTX_UpdateDlg {
public:
    CKRTX_UpdateDlg(CKRTX_UpdateApp& app, Platform& platform, DialogHost& host);
    ~CKRTX_UpdateDlg();
    CKRTX_UpdateDlg(const CKRTX_UpdateDlg&) = delete;
    CKRTX_UpdateDlg& operator=(const CKRTX_UpdateDlg&) = delete;

    // ---- Handlers the host calls ----
    void OnInitDialog();
    void OnOK();                          // the default command (Enter): does nothing
    void OnDone();                        // command 2: Done, Escape, the close box
    // System command; false when the host should run its default handling.
    bool OnSysCommand(unsigned command);
    void OnDestroy();
    void OnTimer(int timerId);
    // A posted private message (WM_RESET_DETECTED, WM_CANCEL_UPDATE); returns 1 when handled.
    int OnPostedMessage(unsigned message);
    void OnContactInformation();          // command 1016
    void OnRefreshSerialPorts();          // command 1012
    void OnBeginUpdate();                 // command 1006
    int OnResetDetected();
    int OnCancelUpdate();
    // The colouring rule: how control id is drawn now.
    ControlStyle CtlColor(int id) const;

    // ---- Operations shared by the window's subjects ----
    void LoadFirmwareDescription();
    bool CheckFirmwareFile();
    bool BuildPageImage();
    void DeletePageImage();
    void RebuildPortTable();
    void EnablePresentPortChoices();
    void RequestPortRelease(int port);
    void ReturnReleasedPort();
    void StartUpdate();
    void RunBootLoaderTransfer();
    void TransferFirmware();
    void EndPortUse();
    void BusyWait(uint32_t ms);

    // Placement of a window of the given size on the screen: centred across, a quarter of the free
    // height from the top; truncating divisions, negative when the screen is smaller.
    struct Position { int x; int y; };
    static Position PlaceOnScreen(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

    // ---- Fields, in the window's order ----
    CRS232 serialPort;
    std::string programDir;
    std::string tempDir;
    std::string firmwareVersion;
    std::string firmwareFile;
    std::string resetPrompt;
    FontSpec boldFont;
    int32_t updateArmed = 0;
    int32_t resetDetected = 0;
    int32_t timerResult = 0;
    SerialPortList* serialCommKey = nullptr;      // the open port list, null when closed
    std::array<int32_t, 100> portPresent{};
    std::array<int32_t, ControlId::kPortChoiceCount> portNumbers{};
    uint32_t promptTick = 0;
    int32_t promptVisible = 0;
    int32_t releasedPort = -1;
    int32_t appIcon = 128;                         // icon resource of the application

    // ---- Fields of this build beyond the window's own ----
    // Why the last private directory check failed (empty when tempDir is usable); shown in the
    // details of the box when the page image cannot be created.
    std::string tempDirProblem;
    // The description file to read instead of programDir + "Pellacore_AT.txt" (the terminal front
    // end's --description); empty for the window. The firmware name stays relative to programDir.
    std::string descriptionPath;
    // Whether the last transfer ran to its end (the device has the whole firmware); for hosts that
    // report an outcome besides the box.
    bool transferCompleted = false;

    // ---- Helpers of the handlers ----
    bool OpenSerialCommKey();
    int ReadSerialCommValue(int index, std::string& name, std::string& data);
    void CloseSerialCommKey();
    void CancelUpdate();
    void ShowBox(const std::string& text, const std::string& title, MessageIcon icon,
                 const std::string& details = {});
    // Port of the first checked choice, or -1.
    int CheckedPort() const;

private:
    CKRTX_UpdateApp& app;
    Platform& platform;
    DialogHost& host;
};
