#pragma once
#include "job/UpdateJob.h"
#include "job/UpdateObserver.h"
#include "platform/Platform.h"
#include "serial/CRS232.h"
#include "serial/PortHandoff.h"
#include "serial/PortTable.h"
#include "ui/ControlIds.h"
#include "ui/DialogHost.h"

#include <cstdint>
#include <optional>
#include <string>

class CKRTX_UpdateApp;

// Where the window finds its firmware and writes its page images; fixed for the window's life.
struct WindowDirectories {
    std::string programDir;       // the description and the firmware file; ends in the separator
    std::string tempDir;          // the page images; ends in the separator
    // Why tempDir failed its check (empty when it is usable); the page image is then neither
    // written there nor removed from there, and the box that says so carries this in its details.
    std::string tempDirProblem;
};

// What the window holds at one moment, for hosts and tests to read.
struct UpdateWindowState {
    bool updateArmed = false;         // Begin Update was pressed and the reset is awaited
    bool resetDetected = false;       // the boot loader answered; the transfer is posted
    bool timerStarted = false;        // the poll timer was granted at start-up
    bool portOpen = false;            // the window's serial port is open
    bool portListOpen = false;        // the system's port list is open
    std::string firmwareVersion;      // from the description; empty when it failed
    std::string firmwareFile;         // from the description; empty when it failed
    std::string resetPrompt;          // the line that blinks while the reset is awaited
    PortPresence portPresent{};       // 1 for every port the system listed at the last refresh
    OfferedPorts portNumbers{};       // the port of each choice, -1 for a hidden choice
    int checkedPort = -1;             // the port of the checked choice; -1 when none is checked
    int32_t releasedPort = -1;        // borrowed from the companion program and not yet returned
    std::string pageImagePath;        // of the update begun last (each has its own); empty before
    std::optional<UpdateOutcome> lastOutcome;   // how the last update ended; nothing before
};

// The update window's logic: its fields, states and handlers, talking to a DialogHost by control id.
// The work of an update is an UpdateJob made at every Begin Update; this class maps the job's
// events to the window's controls, boxes, titles and icons, and locks and unlocks the window around
// it. The subjects (firmware/, serial/, protocol/) return results; only this class shows them.
class CKRTX_UpdateDlg : private UpdateObserver {
public:
    CKRTX_UpdateDlg(CKRTX_UpdateApp& app, Platform& platform, DialogHost& host, WindowDirectories directories);
    ~CKRTX_UpdateDlg() override;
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
    // The colouring rule: how control id is drawn now.
    ControlStyle CtlColor(int id) const;

    // ---- Read by hosts and tests ----
    UpdateWindowState State() const;

private:
    // The two posted messages; each returns 1 (handled).
    int OnResetDetected();
    int OnCancelUpdate();
    // Port of the first checked choice, or -1.
    int CheckedPort() const;

    // ---- Operations of the window ----
    void LoadFirmwareDescription();
    void RebuildPortTable();
    void EnablePresentPortChoices();
    void ReturnReleasedPort();
    void StartUpdate();
    // The transfer (or the end of a line that failed) of the armed update, with the busy cursor.
    void RunBootLoaderTransfer();

    // ---- UpdateObserver: the job's events on the window ----
    void OnStatusLine(StatusLine line, const std::string& text) override;
    void OnMessage(const Message& message) override;
    void OnFirmwareUnavailable() override;
    void OnPortOpened(int port) override;
    std::string OnUpdated(int port) override;
    void OnPortUseEnded() override;
    void OnResetPrompt(bool shown) override;
    void OnPageStarted(uint32_t page, uint32_t pageCount) override;
    bool StopRequested() override;

    bool OpenSerialCommKey();
    int ReadSerialCommValue(int index, std::string& name, std::string& data);
    void CloseSerialCommKey();
    void CancelUpdate();
    // Runs the end of an armed update (the transfer, or a failed line) with the buttons disabled,
    // then returns the window to idle.
    template <class End>
    void RunToIdle(End end);
    void LockWindow(int chosenPort);
    void UnlockButtonsAndMenu();
    UpdateFiles Files() const;
    void ShowBox(const Message& message);

    CKRTX_UpdateApp& app;
    Platform& platform;
    DialogHost& host;
    PortHandoff handoff;

    // ---- Fields, in the window's order ----
    // (The blink state of the reset prompt lives in the job's reset wait, and the borrowed port in
    // the hand-off.)
    CRS232 serialPort;
    const std::string programDir;
    const std::string tempDir;
    std::string firmwareVersion;
    std::string firmwareFile;
    std::string resetPrompt;
    FontSpec boldFont;
    int32_t updateArmed = 0;
    int32_t resetDetected = 0;
    int32_t timerResult = 0;
    SerialPortList* serialCommKey = nullptr;      // the open port list, null when closed
    PortPresence portPresent{};
    OfferedPorts portNumbers{};
    const std::string tempDirProblem;           // see WindowDirectories

    std::optional<UpdateJob> job;              // the update begun last
};
