// Runs of pellacore-update.exe as a person starts it: the program copied beside its firmware into
// a directory with blanks and letters beyond ASCII in its name, started from another working
// directory. A whole update through the window (Begin Update clicked, the box that ends the update
// read and closed, Done) against pellacore-bootsim on COM45, which window_session.sh --device links
// and which writes the image it received to PELLACORE_WINDOW_DEVICE_IMAGE.
#include "tests/windows/window/DialogWindows.h"
#include "tests/windows/window/ScratchDirectory.h"
#include "tests/windows/window/TestRegistry.h"
#include "ui/ControlIds.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace window_test;

constexpr const char* kCaption = "Pellacore AT Keyboard Wedge Firmware Update";
constexpr const char* kDevice = "Pellacore AT Keyboard Wedge";
constexpr const wchar_t* kApplication = L"pellacore-update";
constexpr size_t kPageBytes = 512;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The program beside this test's directory: <build>\bin\pellacore-update.exe.
std::filesystem::path ProgramFile()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path().parent_path() / "bin" / "pellacore-update.exe";
}

class UpdateWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(port, 0) << "run by window_session.sh --device, which links the device";
        ASSERT_FALSE(receivedImage.empty());
        ASSERT_TRUE(portValue.Added()) << "SERIALCOMM cannot be written";
        DeleteSettings(kApplication);
        WriteRelease(app.Path());
        ASSERT_TRUE(CopyFileW(ProgramFile().c_str(), (app.Path() / "pellacore-update.exe").c_str(), FALSE))
            << "no program at " << ProgramFile().string();
    }

    void TearDown() override
    {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        DeleteSettings(kApplication);
    }

    // Starts the program in another working directory with the command line given; the program
    // file is named apart from it, so the command line may name it any way.
    void Start(std::wstring commandLine)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(ProgramCopy().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   elsewhere.Path().c_str(), &startup, &process))
            << "error " << GetLastError();
    }

    std::filesystem::path ProgramCopy() const { return app.Path() / "pellacore-update.exe"; }

    WindowOwner Owner() const
    {
        const HANDLE running = process.hProcess;
        return {0, process.dwProcessId, {kCaption}, [running] { return WaitForSingleObject(running, 0) == WAIT_TIMEOUT; }};
    }

    const int port = std::atoi(Environment("PELLACORE_WINDOW_DEVICE_PORT").c_str());
    const std::string receivedImage = Environment("PELLACORE_WINDOW_DEVICE_IMAGE");
    SerialCommValue portValue{L"\\Device\\PellacoreWindowE2E", port};
    ScratchDirectory app{"pellacore-window-e2e-", L"Pr\u00FCfstand \u00D8"};
    ScratchDirectory elsewhere{"pellacore-window-cwd-"};
    PROCESS_INFORMATION process{};
};

TEST_F(UpdateWindowEndToEnd, UpdateThroughTheWindowProgramsTheImageAndRemembersThePort)
{
    // As a shortcut starts it: by its quoted path, then the switch.
    const std::string portName = "COM" + std::to_string(port);
    Start(L"\"" + ProgramCopy().wstring() + L"\" /C" + std::to_wstring(port));
    const HWND window = AwaitWindow(Owner(), kCaption);
    ASSERT_TRUE(window);

    // The release beside the program was found, and the switch's port is the one checked.
    EXPECT_EQ(ItemText(window, ControlId::kFirmwareVersionLine), "Firmware version  =  2.0.0.52");
    EXPECT_EQ(ItemText(window, ControlId::kFirmwareFileLine).rfind("Firmware file  =  PellacoreAT.bin  ", 0), 0u);
    int checked = 0;
    for (int id = ControlId::kFirstPortChoice; id <= ControlId::kLastPortChoice; ++id)
        if (IsDlgButtonChecked(window, id) == BST_CHECKED) checked = id;
    ASSERT_NE(checked, 0);
    EXPECT_EQ(ItemText(window, checked), portName);
    const HWND begin = GetDlgItem(window, ControlId::kBeginUpdate);
    ASSERT_TRUE(IsWindowEnabled(begin));

    PostMessageW(begin, BM_CLICK, 0, 0);
    const HWND box = AwaitWindow(Owner(), "Firmware Update Complete");
    ASSERT_TRUE(box);
    EXPECT_EQ(BoxText(box), std::string("The ") + kDevice + " firmware has been successfully updated.     ");
    ASSERT_TRUE(CloseAndAwaitEnd(Owner(), box));

    // Idle again, with the transfer's last texts.
    ASSERT_TRUE(Await(
        Owner(),
        [&] { return ItemText(window, ControlId::kBeginUpdate) == "Begin Update" && IsWindowEnabled(GetDlgItem(window, IDCANCEL)); },
        "the idle window"));
    EXPECT_EQ(ItemText(window, ControlId::kResultLine), std::string(kDevice) + " firmware successfully updated");
    EXPECT_EQ(ItemText(window, ControlId::kProgressLine), "Sending firmware page  4  of  4");
    EXPECT_EQ(ItemText(window, ControlId::kBootLoaderVersionLine), "Boot loader version  =  PLZK-AT-1.10");
    EXPECT_TRUE(IsWindowEnabled(begin));

    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);

    // The device got the firmware padded with 0xFF to whole pages; the port is remembered.
    std::string expected = TestFirmware();
    expected.append(kPageBytes - expected.size() % kPageBytes, '\xFF');
    // The device writes it once the end marker has come, which the success box followed.
    const std::filesystem::path image(WideFromUtf8(receivedImage));
    while (!std::filesystem::exists(image) || std::filesystem::file_size(image) < expected.size()) Sleep(kPollMs);
    const std::string received = ReadFile(image);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the device received other bytes than the padded firmware";
    DWORD remembered = 0;
    ASSERT_TRUE(ReadComPort(kApplication, remembered));
    EXPECT_EQ(remembered, static_cast<DWORD>(port));
}

// Started by its bare name, the command line names no directory: the program still finds its
// release beside itself, not in the working directory.
TEST_F(UpdateWindowEndToEnd, StartedByBareNameFindsTheReleaseBesideTheProgram)
{
    WriteFile(elsewhere.Path() / "Pellacore_AT.txt", "9.9.9.9\r\nOther.bin\r\n");
    Start(L"pellacore-update.exe");
    const HWND window = AwaitWindow(Owner(), kCaption);
    ASSERT_TRUE(window);
    EXPECT_EQ(ItemText(window, ControlId::kFirmwareVersionLine), "Firmware version  =  2.0.0.52");
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    WaitForSingleObject(process.hProcess, INFINITE);
}

}  // namespace
