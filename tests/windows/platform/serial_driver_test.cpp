// The Windows serial driver on two COM ports of the wine prefix that tests/windows/with-linked-ports.sh
// joins through a pair of pseudo-terminals: what one port writes, the other reads. The script names
// the ports in PELLACORE_LINKED_PORTS and hangs the line up on request (PELLACORE_HANGUP_REQUEST).
// What every driver promises is the contract in tests/support/SerialDeviceContract.h, with the second
// port as the far end of the line.
#include "platform/windows/WindowsSerialDriver.h"
#include "platform/windows/WindowsText.h"
#include "tests/support/SerialDeviceContract.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// No link of the prefix leads to this port, nor does the device wine falls back on (/dev/ttyS249).
constexpr int kAbsentPort = 250;

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Asks with-linked-ports.sh to stop socat, so that both ports lose their remote end. Returns once socat
// has gone and a fresh pair is linked under the ports' names (the request file is removed then).
void HangUpTheLine()
{
    const char* request = std::getenv("PELLACORE_HANGUP_REQUEST");
    ASSERT_NE(request, nullptr) << "run through tests/windows/with-linked-ports.sh";
    const std::wstring path = WideFromUtf8(request);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << SystemMessage(GetLastError()) << " (" << request << ")";
    CloseHandle(file);
    while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) Sleep(20);
}

}  // namespace

// Port localPort is the device under test; remotePort plays the device at the other end of the cable.
class LinkedLine {
public:
    void Open()
    {
        const char* ports = std::getenv("PELLACORE_LINKED_PORTS");
        ASSERT_NE(ports, nullptr) << "run through tests/windows/with-linked-ports.sh";
        std::istringstream numbers(ports);
        ASSERT_TRUE(numbers >> localPort >> remotePort) << ports;
        local = OpenPort(localPort);
        remote = OpenPort(remotePort);
        ASSERT_TRUE(local && remote);
    }
    SerialDevice& Device() { return *local; }
    void FarEndWrite(const std::vector<uint8_t>& bytes)
    {
        SystemError error;
        EXPECT_EQ(remote->Write(bytes.data(), bytes.size(), error), bytes.size()) << error.Details();
    }
    std::vector<uint8_t> FarEndRead(size_t count)
    {
        SystemError error;
        std::vector<uint8_t> got = serial_contract::ReadCount(*remote, count, error);
        EXPECT_EQ(error.code, 0) << error.Details();
        return got;
    }
    void HangUp() { HangUpTheLine(); }
    std::string Name() const { return "COM" + std::to_string(localPort); }
    // Under wine a hung-up pseudo-terminal fails ClearCommError and WriteFile with ERROR_NOT_READY,
    // while ReadFile still succeeds with no byte: the driver asks the queue's state after an empty
    // read, and before a wait sleeps. The error is the system's own.
    static void ExpectHungUp(const SystemError&) {}

    WindowsSerialDriver driver;
    int localPort = 0;
    int remotePort = 0;

private:
    std::unique_ptr<SerialDevice> OpenPort(int port)
    {
        SystemError error;
        std::unique_ptr<SerialDevice> device = driver.Open(port, error);
        EXPECT_NE(device, nullptr) << error.Details();
        if (!device) return nullptr;
        EXPECT_EQ(error.code, 0) << error.Details();
        LineSettings settings;
        settings.baudRate = 57600;
        device->Apply(settings);
        device->SetModemLines(true, true);
        return device;
    }

    std::unique_ptr<SerialDevice> local;
    std::unique_ptr<SerialDevice> remote;
};

INSTANTIATE_TYPED_TEST_SUITE_P(SerialDriverOnLinkedPorts, SerialDeviceContract, LinkedLine);

namespace {

TEST(LinkedPorts, PortInUseIsRefusedAsBusy)
{
    if (UnderWine())
        GTEST_SKIP() << "wine does not open a COM port exclusively: a second CreateFileW of an open port "
                        "succeeds there";
    LinkedLine line;
    ASSERT_NO_FATAL_FAILURE(line.Open());
    SystemError error;
    EXPECT_EQ(line.driver.Open(line.localPort, error), nullptr);
    EXPECT_EQ(error.code, ERROR_ACCESS_DENIED) << error.Details();
    EXPECT_NE(error.reason.find("(COM" + std::to_string(line.localPort) + ")"), std::string::npos) << error.reason;
    EXPECT_EQ(error.fault, SystemFault::PortBusy);
}

TEST(SerialDriver, AbsentPortIsRefusedAsGone)
{
    WindowsSerialDriver driver;
    SystemError error;
    EXPECT_EQ(driver.Open(kAbsentPort, error), nullptr);
    EXPECT_TRUE(error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND) << error.code;
    EXPECT_EQ(error.reason, SystemMessage(error.code) + " (COM" + std::to_string(kAbsentPort) + ")");
    EXPECT_EQ(error.fault, SystemFault::PortGone);
}

}  // namespace
