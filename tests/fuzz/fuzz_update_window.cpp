// Whole updates through the window logic on the fakes (fake host, fake clock, fake serial line),
// with every answer of the device taken from the input. A run costs no real time: every wait and
// time-out passes on the fake clock.
//
// Input, read in order; once it runs out every read gives the answer of a working device, so the
// empty input is a successful update. Up to three updates in one window, each:
//   flags        bits 0-1: failed opens of COM3 (a companion window holds it; 2 and more: it stays
//                unopenable), bit 2: the temporary directory is missing, bit 3: the settings cannot
//                be written, bit 4: a stop request once the device has seen a number of frames
//                (one more byte, 0..5)
//   length       two bytes, big-endian, modulo 2049: the firmware file's length (0 is unusable)
//   reset wait   per 500 ms tick one byte, modulo 8: 0 nothing, 1 the reset answer, 2 noise (a count
//                and bytes), 3 noise, reset answer, noise, 4 hang-up, 5 Cancel Update,
//                6 the reset answer late (one byte x 8 ms), 7 the firmware file removed (one more
//                byte even) or emptied (odd);
//                after the tick that saw the answer one byte: 1 Cancel Update before the notice
//   unlock       version reply, modulo 6: 0 right, 1 a count and bytes, 2 right but one byte
//                changed (position, value), 3 silence, 4 hang-up, 5 right but late (x 16 ms);
//                then the ready byte, modulo 5: 0 '!', 1 a byte, 2 silence, 3 '!' late (x 10 ms),
//                4 '!' and a hang-up after 1..32 more bytes written
//   frames       per frame received, modulo 8: 0 '!', 1 resend request, 2 a byte, 3 silence,
//                4 '!' late (x 16 ms), 5 hang-up, 6 '!' and a hang-up after 1..32 more bytes
//                written, 7 '!' and 1..4 more bytes
//   boxes        per message box one byte, modulo 4: 1 a timer tick meanwhile, 2 the posted
//                messages delivered meanwhile (a modal loop may do either)
//
// After every update, whatever its end: the window is idle (not armed, Begin Update with its caption
// and enabled unless the firmware went missing, the other buttons, port choices and menu entries
// enabled), the port is closed and given back to the companion, the temporary directory holds
// nothing, the busy cursor is balanced, the port was remembered only for an update that succeeded,
// and the device saw only whole, correct frames in page order. A success means the device saw every
// page and the end marker; an update cancelled during the wait sent nothing but reset polls.
#include "app/CKRTX_UpdateApp.h"
#include "app/Texts.h"
#include "firmware/FirmwareDescription.h"
#include "protocol/BootLoader.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"
#include "ui/CKRTX_UpdateDlg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 3;             // the device's port, offered first
constexpr int kOtherPort = 7;        // offered too, nothing attached
constexpr size_t kPage = BootLoader::kPageSizeBytes;
constexpr size_t kFrameBytes = 4 + kPage + 1;
constexpr size_t kLongestFirmwareBytes = 4 * kPage;
constexpr size_t kDefaultFirmwareBytes = 2 * kPage + kPage / 2;   // the length once the input has run out
constexpr int kMaxUpdates = 3;
constexpr int kMaxTicks = 40;        // then the person gives up the wait
constexpr uint32_t kTickMs = Expected::kTickMs;
constexpr const char* kFirmwareName = "PellacoreAT.bin";
constexpr uint32_t kCompanionWindow = 77;
const std::string kVersionReply = std::string(Expected::kBootLoaderVersion) + "\r";
const SystemError kUnplugged{5, "The line hung up (/dev/ttyUSB0)", "The device was unplugged or switched off."};

// The input, read in order; once it runs out every read gives its fallback.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return at >= size; }
    uint8_t Byte(uint8_t fallback)
    {
        return at < size ? data[at++] : fallback;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// The device on one fake line: answers what the updater writes as the input says and checks every
// byte it receives.
class Device {
public:
    Device(FakeSerialDevice& line, Input& in, std::string image) : line(line), in(in), image(std::move(image))
    {
        line.onWrite = [this](FakeSerialDevice&, const std::vector<uint8_t>& bytes) {
            for (uint8_t b : bytes) Take(b);
        };
    }

    size_t Pages() const { return image.size() / kPage; }
    bool AllPagesSeen() const
    {
        for (size_t k = 0; k < Pages(); ++k)
            if (!pageSeen[k]) return false;
        return true;
    }
    bool EndMarkerSeen() const
    {
        return pending.size() == BootLoader::kEndMarker.size() &&
               std::equal(pending.begin(), pending.end(), BootLoader::kEndMarker.begin());
    }

    FakeSerialDevice& line;
    bool unlocked = false;
    size_t frames = 0;               // whole frames received
    std::vector<uint8_t> pending;    // bytes after the last whole frame

private:
    void Answer(const std::vector<uint8_t>& bytes, uint32_t delayMs = 0)
    {
        if (!line.hungUp) line.Deliver(bytes, delayMs);
    }
    void HangUpAfter(uint8_t count) { hangUpAfter = count % 32 + 1; }

    void Take(uint8_t byte)
    {
        if (!unlocked) {
            const char* unlock = Expected::kUnlockText;
            if (unlockAt == 0 && byte == BootLoader::kResetPoll) return;
            FUZZ_CHECK(byte == static_cast<uint8_t>(unlock[unlockAt]),
                       "byte " + std::to_string(byte) + " where the poll or unlock byte " + std::to_string(unlockAt) +
                           " belongs");
            if (++unlockAt == std::strlen(unlock)) {
                unlocked = true;
                AnswerUnlock();
            }
        } else {
            pending.push_back(byte);
            if (pending.size() == kFrameBytes) TakeFrame();
        }
        if (hangUpAfter > 0 && --hangUpAfter == 0) line.HangUp(kUnplugged);
    }

    void AnswerUnlock()
    {
        switch (in.Byte(0) % 6) {
        case 0: Answer({kVersionReply.begin(), kVersionReply.end()}); break;
        case 1: {
            std::vector<uint8_t> reply(in.Byte(0) % 16);
            for (auto& b : reply) b = in.Byte('\r');
            Answer(reply);
            break;
        }
        case 2: {
            std::vector<uint8_t> reply(kVersionReply.begin(), kVersionReply.end());
            const size_t at = in.Byte(0) % reply.size();
            reply[at] = in.Byte(reply[at]);
            Answer(reply);
            break;
        }
        case 3: break;
        case 4: line.HangUp(kUnplugged); return;
        case 5: Answer({kVersionReply.begin(), kVersionReply.end()}, in.Byte(0) * 16u); break;
        }
        switch (in.Byte(0) % 5) {
        case 0: Answer({BootLoader::kReadyByte}); break;
        case 1: Answer({in.Byte(BootLoader::kReadyByte)}); break;
        case 2: break;
        case 3: Answer({BootLoader::kReadyByte}, in.Byte(0) * 10u); break;
        case 4:
            Answer({BootLoader::kReadyByte});
            HangUpAfter(in.Byte(0));
            break;
        }
    }

    void TakeFrame()
    {
        const uint32_t address = static_cast<uint32_t>(pending[0]) << 24 | static_cast<uint32_t>(pending[1]) << 16 |
                                 static_cast<uint32_t>(pending[2]) << 8 | pending[3];
        const size_t k = address / kPage;
        const std::string where = "frame " + std::to_string(frames) + " (address " + std::to_string(address) + ")";
        FUZZ_CHECK(address % kPage == 0 && k < Pages(), where + " of an image of " + std::to_string(Pages()) + " pages");
        FUZZ_CHECK(std::memcmp(pending.data() + 4, image.data() + k * kPage, kPage) == 0,
                   where + ": the data are not page " + std::to_string(k) + " of the image");
        unsigned sum = 0;
        for (size_t i = 4; i < 4 + kPage; ++i) sum += pending[i];
        FUZZ_CHECK(pending.back() == static_cast<uint8_t>(sum % 256), where + ": wrong checksum");
        // Pages go in order; a page is sent again only after a resend request, at most 5 times.
        const bool again = static_cast<long>(k) == lastPage;
        FUZZ_CHECK(again || static_cast<long>(k) == lastPage + 1,
                   where + " after page " + std::to_string(lastPage));
        sends = again ? sends + 1 : 1;
        FUZZ_CHECK(sends <= Expected::kMaxSendsPerPage, where + " sent " + std::to_string(sends) + " times");
        lastPage = static_cast<long>(k);
        pageSeen[k] = true;
        ++frames;
        pending.clear();

        switch (in.Byte(0) % 8) {
        case 0: Answer({BootLoader::kPageAccepted}); break;
        case 1: Answer({BootLoader::kResendRequest}); break;
        case 2: Answer({in.Byte(BootLoader::kPageAccepted)}); break;
        case 3: break;
        case 4: Answer({BootLoader::kPageAccepted}, in.Byte(0) * 16u); break;
        case 5: line.HangUp(kUnplugged); break;
        case 6:
            Answer({BootLoader::kPageAccepted});
            HangUpAfter(in.Byte(0));
            break;
        case 7: {
            std::vector<uint8_t> reply(in.Byte(0) % 4 + 2, BootLoader::kPageAccepted);
            for (size_t i = 1; i < reply.size(); ++i) reply[i] = in.Byte(BootLoader::kPageAccepted);
            Answer(reply);
            break;
        }
        }
    }

    Input& in;
    std::string image;               // the firmware padded with 0xFF to whole pages
    std::vector<bool> pageSeen = std::vector<bool>(Pages(), false);
    size_t unlockAt = 0;
    long lastPage = -1;
    int sends = 0;
    int hangUpAfter = 0;             // bytes still to be written before the line hangs up; 0 none
};

// Bytes that differ from page to page, within a page and from update to update.
std::string Firmware(size_t length, int update)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / kPage * 13 + static_cast<size_t>(update) * 31 + 3) & 0xFF);
    return bytes;
}

std::string Padded(std::string firmware)
{
    if (firmware.size() % kPage != 0) firmware.append(kPage - firmware.size() % kPage, '\xFF');
    return firmware;
}

std::vector<std::string> Entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const auto& t : texts) joined += (joined.empty() ? "" : ", ") + t;
    return joined;
}

// The window, its host and the machine for one input.
struct Run {
    Run(Input& in, const TempDir& programDir, const TempDir& tempDir)
        : in(in), programDir(programDir), tempDir(tempDir)
    {
        world.ports.Install({"COM" + std::to_string(kPort), "COM" + std::to_string(kOtherPort)});
        host.stopRequested = [this] {
            return stopAfterFrames >= 0 && device && device->frames >= static_cast<size_t>(stopAfterFrames);
        };
        host.onMessageBox = [this](const MessageBoxRequest&) {
            switch (this->in.Byte(0) % 4) {
            case 1: Tick(); break;
            case 2: host.DeliverPosted(dlg); break;
            default: break;
            }
        };
    }

    void Tick()
    {
        world.clock.Advance(kTickMs);
        dlg.OnTimer(kPollTimerId);
    }

    // One update from Begin Update to its end; false when Begin Update could not be pressed.
    bool Update(int number)
    {
        const uint8_t flags = in.Byte(0);
        const int failedOpens = flags & 3;
        const bool tempDirMissing = flags & 4;
        const bool settingsFail = flags & 8;
        stopAfterFrames = (flags & 16) ? in.Byte(0) % 6 : -1;
        const size_t highByte = in.Byte(kDefaultFirmwareBytes >> 8);
        const size_t length = (highByte << 8 | in.Byte(kDefaultFirmwareBytes & 0xFF)) % (kLongestFirmwareBytes + 1);

        const std::string firmware = Firmware(length, number);
        programDir.Write(kFirmwareName, firmware);
        if (number == 0) {
            programDir.Write(kDescriptionFileName, std::string("Version 1.10\n") + kFirmwareName + "\n");
            dlg.OnInitDialog();
            FUZZ_CHECK(host.caption == caption, "window caption " + host.caption);
        }
        if (!host.Enabled(ControlId::kBeginUpdate)) {
            FUZZ_CHECK(length == 0 || number > 0, "Begin Update disabled with a usable firmware file");
            return false;
        }

        device.reset();
        FakeSerialDevice& line = world.serial.Attach(kPort);
        device.emplace(line, in, Padded(firmware));
        world.serial.failuresLeft[kPort] = failedOpens;
        if (failedOpens > 0 && world.windows.windows.empty())
            world.windows.windows.push_back(
                {kCompanionWindow, true, "Tolvenmark Serial Test Program - COM" + std::to_string(kPort)});
        if (settingsFail)
            world.settings.writeFailure = SystemError{13, "Permission denied (pellacore-update.conf)", ""};
        else
            world.settings.writeFailure.reset();
        if (tempDirMissing) std::filesystem::remove_all(tempDir.path);
        const size_t writesBefore = world.settings.writes.size();

        dlg.OnBeginUpdate();
        host.DeliverPosted(dlg);
        for (int ticks = 0; dlg.State().updateArmed; ++ticks) {
            if (ticks == kMaxTicks) {
                dlg.OnBeginUpdate();   // Cancel Update: the person gives up
                break;
            }
            if (!Wait(line)) break;
            Tick();
            if (dlg.State().resetDetected) {
                if (in.Byte(0) % 4 == 1) dlg.OnBeginUpdate();   // Cancel Update before the notice arrives
                host.DeliverPosted(dlg);
            }
        }
        host.DeliverPosted(dlg);
        if (tempDirMissing) {
            FUZZ_CHECK(!std::filesystem::exists(tempDir.path), "the missing temporary directory was made");
            std::filesystem::create_directory(tempDir.path);
        }
        CheckIdle(number, writesBefore);
        return true;
    }

    // What happens before the next tick of the reset wait; false once the wait was cancelled.
    bool Wait(FakeSerialDevice& line)
    {
        switch (in.Byte(1) % 8) {
        case 0: break;
        case 1: line.Deliver({BootLoader::kResetAnswer}); break;
        case 2: line.Deliver(Noise()); break;
        case 3: {
            std::vector<uint8_t> bytes = Noise();
            bytes.push_back(BootLoader::kResetAnswer);
            const std::vector<uint8_t> after = Noise();
            bytes.insert(bytes.end(), after.begin(), after.end());
            line.Deliver(bytes);
            break;
        }
        case 4: line.HangUp(kUnplugged); break;
        case 5: dlg.OnBeginUpdate(); return false;
        case 6: line.Deliver({BootLoader::kResetAnswer}, in.Byte(0) * 8u); break;
        case 7:
            if (in.Byte(0) % 2 == 0)
                std::filesystem::remove(programDir.File(kFirmwareName));
            else
                programDir.Write(kFirmwareName, "");
            break;
        }
        return true;
    }

    std::vector<uint8_t> Noise()
    {
        std::vector<uint8_t> bytes(in.Byte(0) % 8);
        for (auto& b : bytes) b = in.Byte(0);
        return bytes;
    }

    void CheckIdle(int number, size_t writesBefore)
    {
        const std::string update = "update " + std::to_string(number) + ": ";
        const std::optional<UpdateOutcome> outcome = dlg.State().lastOutcome;
        FUZZ_CHECK(outcome.has_value(), update + "no outcome");
        const std::string how = update + UpdateEndName(outcome->end) + ": ";

        FUZZ_CHECK(!dlg.State().updateArmed && !dlg.State().resetDetected, how + "still armed");
        FUZZ_CHECK(host.texts.count(ControlId::kBeginUpdate) == 0 ||
                       host.Text(ControlId::kBeginUpdate) == Text::kBeginUpdate,
                   how + "the button says " + host.Text(ControlId::kBeginUpdate));
        FUZZ_CHECK(host.caption == caption, how + "window caption " + host.caption);
        if (outcome->end != UpdateEnd::FirmwareUnusable)
            FUZZ_CHECK(host.Enabled(ControlId::kBeginUpdate), how + "Begin Update disabled");
        for (int id : {ControlId::kDone, ControlId::kRefreshSerialPorts, ControlId::kContactInformation})
            FUZZ_CHECK(host.Enabled(id), how + "control " + std::to_string(id) + " disabled");
        for (int i = 0; i < ControlId::kPortChoiceCount; ++i)
            if (dlg.State().portNumbers[static_cast<size_t>(i)] != -1)
                FUZZ_CHECK(host.Enabled(ControlId::kFirstPortChoice + i),
                           how + "port choice " + std::to_string(i) + " disabled");
        FUZZ_CHECK(host.MenuEnabled(SystemCommand::kClose) && host.MenuEnabled(SystemCommand::kAbout),
                   how + "menu disabled");

        FUZZ_CHECK(!dlg.State().portOpen && !device->line.isOpen, how + "the port is open");
        FUZZ_CHECK(dlg.State().releasedPort == -1, how + "COM" + std::to_string(dlg.State().releasedPort) + " not given back");
        int released = 0;
        for (const auto& p : world.windows.posted) {
            if (p.message != Handoff::WM_PORT_HANDOFF) continue;
            released += p.wParam == Handoff::HANDOFF_RELEASE ? 1 : -1;
            FUZZ_CHECK(released == 0 || released == 1, how + "release and return notices out of turn");
        }
        FUZZ_CHECK(released == 0, how + "a released port never returned");

        const std::vector<std::string> left = Entries(tempDir.path);
        FUZZ_CHECK(left.empty(), how + "left in the temporary directory: " + Joined(left));
        FUZZ_CHECK(host.waitCursorDepth == 0, how + "busy cursor depth " + std::to_string(host.waitCursorDepth));

        const std::vector<std::string> writes(world.settings.writes.begin() + static_cast<long>(writesBefore),
                                              world.settings.writes.end());
        if (outcome->end == UpdateEnd::Updated) {
            FUZZ_CHECK(writes == std::vector<std::string>{"Settings/ComPort=" + std::to_string(kPort)},
                       how + "settings written: " + Joined(writes));
            FUZZ_CHECK(device->AllPagesSeen(), how + "the device did not see every page");
            FUZZ_CHECK(device->EndMarkerSeen(), how + "the device did not see the end marker");
            FUZZ_CHECK(outcome->pagesSent == device->Pages() && outcome->pageCount == device->Pages(),
                       how + std::to_string(outcome->pagesSent) + " of " + std::to_string(outcome->pageCount) +
                           " pages sent, the image has " + std::to_string(device->Pages()));
        } else {
            FUZZ_CHECK(writes.empty(), how + "settings written: " + Joined(writes));
            // The end marker goes out on a failed update only when the line hung up with it: the
            // device may not have it, so the update is no success.
            if (device->EndMarkerSeen())
                FUZZ_CHECK(outcome->end == UpdateEnd::DeviceFailed && outcome->error.reason == kUnplugged.reason,
                           how + "the end marker went out");
        }
        if (outcome->end == UpdateEnd::Cancelled)
            FUZZ_CHECK(!device->unlocked, how + "a cancelled update sent the unlock text");
        if (outcome->end == UpdateEnd::Interrupted) {
            FUZZ_CHECK(stopAfterFrames >= 0, how + "no stop was requested");
            FUZZ_CHECK(device->pending.empty(), how + "stopped inside a frame");
        }
    }

    Input& in;
    const TempDir& programDir;
    const TempDir& tempDir;
    const std::string caption = std::string(Text::kDeviceName) + " Firmware Update";
    int stopAfterFrames = -1;

    FakeWorld world;
    RecordingHost host;
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    std::optional<Device> device;
    CKRTX_UpdateDlg dlg{app, world.platform, host, {programDir.Dir(), tempDir.Dir(), ""}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Directories for the whole run: the program's (description and firmware) and the temporary
    // one, which every update must leave empty.
    static TempDir programDir;
    static TempDir tempDir;

    Input in(data, size);
    Run run(in, programDir, tempDir);
    for (int number = 0; number < kMaxUpdates; ++number) {
        if (number > 0 && in.Empty()) break;
        if (!run.Update(number)) break;
    }
    run.dlg.OnDone();
    run.dlg.OnDestroy();
    FUZZ_CHECK(!run.dlg.State().portOpen, "the port is open after Done");
    FUZZ_CHECK(run.dlg.State().releasedPort == -1, "a port not given back after Done");
    return 0;
}
