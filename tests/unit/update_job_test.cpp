// One update of one device as a job, with no window: each row drives the job to one of its ends
// on fakes in fake time, and checks the outcome a host reads, the port and the page image after it.
#include "app/CKRTX_UpdateApp.h"
#include "job/PortMemory.h"
#include "job/RunToOutcome.h"
#include "job/UpdateJob.h"
#include "job/WakeSource.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RecordingObserver.h"
#include "tests/support/ScriptedBootLoader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPort = 3;
constexpr uint32_t kTenTicksMs = 5000;   // the reset wait a case allows: ten 500 ms ticks
const SystemError kUnplugged{5, "The line hung up (/dev/ttyUSB0)", "The device was unplugged or switched off."};

// The reset wait's sleeps on the fake clock, so its ticks cost no real time. Before its n-th sleep
// (1: the job has just been armed; 2: after the first tick) it runs what a case does then; a stop
// it is asked for wakes the wait.
class ScriptedWake : public WakeSource {
public:
    explicit ScriptedWake(FakeClock& clock) : clock(clock) {}
    void WaitFor(uint32_t ms) override
    {
        sleptMs.push_back(ms);
        if (beforeSleep) beforeSleep(static_cast<int>(sleptMs.size()));
        clock.Sleep(ms);
    }
    bool Drain() override { return std::exchange(stop, false); }

    std::function<void(int)> beforeSleep;
    bool stop = false;
    std::vector<uint32_t> sleptMs;

private:
    FakeClock& clock;
};

// A host that remembers the port of a success, as a window and a single terminal run do.
class RememberingObserver : public RecordingObserver {
public:
    explicit RememberingObserver(CKRTX_UpdateApp& app) : app(app) {}
    std::string OnUpdated(int port) override { return remember ? RememberPort(app, port) : ""; }
    bool remember = true;

private:
    CKRTX_UpdateApp& app;
};

struct JobRig {
    JobRig()
    {
        world.ports.Install({"COM3"});
        programDir.Write("fw.bin", std::string(3 * 512 - 10, 'f'));
    }
    UpdateFiles Files() { return {programDir.Dir(), "fw.bin", {tempDir.Dir(), tempDirProblem}}; }
    bool NothingLeftInTempDir() const { return EntriesIn(tempDir.path) == 0; }
    // The job run to its outcome as every host without a window runs it, allowing ten ticks for
    // the reset.
    UpdateOutcome Run(UpdateJob& job, const UpdateTarget& target = UpdateTarget::Port(kPort))
    {
        return RunToOutcome(job, target, world.clock, wake, kTenTicksMs);
    }
    // Runs what at before the job's n-th sleep of the reset wait.
    void At(int sleep, std::function<void()> what)
    {
        wake.beforeSleep = [sleep, what](int n) {
            if (n == sleep) what();
        };
    }
    bool Armed() const { return !wake.sleptMs.empty(); }

    FakeWorld world;
    FakeSerialDevice& device = world.serial.Attach(kPort);
    ScriptedBootLoader loader{device};
    CKRTX_UpdateApp app{"pellacore-update", world.settings};
    CRS232 channel{world.serial};
    PortHandoff handoff{world.windows, world.clock};
    RememberingObserver observer{app};
    ScriptedWake wake{world.clock};
    TempDir programDir, tempDir;
    std::string tempDirProblem;
    UpdateJob* job = nullptr;   // the job under test, once made
};

struct JobCase {
    const char* name;
    std::function<void(JobRig&)> before;   // faults set up before the job is made, and what happens during its run
    bool armed;                                        // Begin armed the reset wait
    int port;                                          // the outcome's port: -1 when none was opened
    UpdateEnd end;
    std::string messageStart;                          // the last message's first characters
    bool withError;                                    // the outcome carries a system error
    uint32_t pagesSent;
    bool changesTheHeldImage = false;                  // only where others may change an open file
};

void Nothing(JobRig&) {}

const std::string kDevice = "Pellacore AT Keyboard Wedge";

TEST(UpdateJob, EveryEndAJobReachesIsItsOutcome)
{
    const JobCase cases[] = {
        {"updated", Nothing, true, kPort, UpdateEnd::Updated, "The " + kDevice + " firmware has been", false, 3},
        {"firmware gone before the start",
         [](JobRig& r) { std::filesystem::remove(r.programDir.File("fw.bin")); }, false, -1,
         UpdateEnd::FirmwareUnusable, "Unable to open the firmware hex file:", true, 0},
        {"firmware gone before the transfer",
         [](JobRig& r) { r.At(1, [&r] { std::filesystem::remove(r.programDir.File("fw.bin")); }); },
         true, kPort, UpdateEnd::FirmwareUnusable, "Unable to open the firmware hex file:", true, 0},
        {"port cannot be opened", [](JobRig& r) { r.world.serial.failuresLeft[kPort] = 2; }, false, -1,
         UpdateEnd::PortUnopenable, "Unable to open serial port COM3     ", true, 0},
        // Found before the port is opened, so no port was opened (and no DTR raised) for nothing.
        {"page image's directory refused", [](JobRig& r) { r.tempDirProblem = "planted by someone else"; },
         false, -1, UpdateEnd::ImageFailed, "Unable to create the temporary firmware file.", false, 0},
        {"page image gone before the transfer",
         [](JobRig& r) { r.At(1, [&r] { ASSERT_TRUE(std::filesystem::remove(r.job->ImagePath())); }); },
         true, kPort, UpdateEnd::ImageFailed, "Unable to open the temporary firmware file.", true, 0, true},
        {"cancelled", [](JobRig& r) { r.At(1, [&r] { r.wake.stop = true; }); }, true, kPort,
         UpdateEnd::Cancelled, "", false, 0},
        {"no reset in time", [](JobRig& r) { r.loader.answerPoll = 0; }, true, kPort,
         UpdateEnd::ResetTimedOut, "", false, 0},
        {"wrong boot loader", [](JobRig& r) { r.loader.versionReply = "PLZK-AT-9.99\r"; }, true, kPort,
         UpdateEnd::DeviceFailed, "Invalid version response from the " + kDevice + ".     \n\n", false, 0},
        {"unplugged while the reset is awaited",
         [](JobRig& r) {
             r.loader.answerPoll = 0;
             r.At(2, [&r] { r.device.HangUp(kUnplugged); });
         },
         true, kPort, UpdateEnd::DeviceFailed, "No response from the " + kDevice + ".\n\n", true, 0},
        {"stopped while it begins, once the port is open",
         [](JobRig& r) { r.observer.stop = [&r] { return r.device.isOpen; }; }, false, kPort,
         UpdateEnd::Cancelled, "", false, 0},
        {"stopped after the first page",
         [](JobRig& r) { r.observer.stop = [&r] { return r.loader.frames.size() >= 1; }; }, true, kPort,
         UpdateEnd::Interrupted, "Firmware update interrupted.\n\n", false, 1},
    };
    for (const JobCase& c : cases) {
        if (c.changesTheHeldImage && !kOthersCanChangeAnOpenFile) continue;
        SCOPED_TRACE(c.name);
        JobRig rig;
        c.before(rig);
        UpdateJob job(rig.world.platform, rig.channel, rig.handoff, rig.Files(), rig.observer);
        rig.job = &job;
        const UpdateOutcome outcome = rig.Run(job);

        ASSERT_TRUE(job.Ended());
        EXPECT_EQ(rig.Armed(), c.armed);
        EXPECT_EQ(outcome.end, c.end) << UpdateEndName(outcome.end);
        EXPECT_EQ(job.Outcome()->end, outcome.end);
        EXPECT_EQ(outcome.message.text.rfind(c.messageStart, 0), 0u) << outcome.message.text;
        if (!outcome.message.text.empty()) {
            ASSERT_FALSE(rig.observer.messages.empty());
            EXPECT_EQ(rig.observer.messages.back().text, outcome.message.text) << "the outcome is what was shown";
        }
        EXPECT_EQ(outcome.error.Failed(), c.withError) << outcome.error.Details();
        EXPECT_EQ(outcome.pagesSent, c.pagesSent);
        EXPECT_EQ(outcome.port, c.port);
        // Whatever the end: the port closed, no page image left, the port remembered only when updated.
        EXPECT_FALSE(rig.channel.IsOpen());
        EXPECT_FALSE(rig.device.isOpen);
        EXPECT_TRUE(rig.NothingLeftInTempDir());
        EXPECT_EQ(rig.world.settings.writes.empty(), c.end != UpdateEnd::Updated);
    }
}

// The job passes on the reset wait's polls and its answer, then the exchange's steps, in the order
// of the line: the answer is looked for before the tick's poll goes out, one poll every 500 ms.
TEST(UpdateJob, TracesTheResetWaitAndTheTransferInTheOrderOfTheLine)
{
    const struct {
        const char* name;
        int answerPoll;
        bool unplugAfterFirstTick;
        std::vector<std::string> traceStart;
        std::string traceLast;
        std::vector<uint32_t> sleptMs;   // the reset wait's sleeps, one per tick
    } cases[] = {
        {"reset answered to the second poll", 2, false,
         {"PollSent", "PollSent", "ResetSeen", "PollSent", "UnlockSent '~^%-PLZK-QX-207-3.45'",
          "VersionReceived 'PLZK-AT-1.10\r'", "ReadyReceived '!'", "PageSent p1/3 #1"},
         "EndMarkerSent '\xFF\xFF\xFF\xFF'", {500, 500, 500}},
        {"unplugged while the reset is awaited", 0, true, {"PollSent", "PollSent", "LineFailed ResetAnswer"},
         "LineFailed ResetAnswer", {500, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig;
        rig.loader.answerPoll = c.answerPoll;
        if (c.unplugAfterFirstTick) rig.At(2, [&rig] { rig.device.HangUp(kUnplugged); });
        UpdateJob job(rig.world.platform, rig.channel, rig.handoff, rig.Files(), rig.observer);
        rig.Run(job);

        const std::vector<std::string>& trace = rig.observer.trace;
        ASSERT_GE(trace.size(), c.traceStart.size());
        EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(c.traceStart.size())),
                  c.traceStart);
        EXPECT_EQ(trace.back(), c.traceLast);
        EXPECT_EQ(rig.wake.sleptMs, c.sleptMs);
    }
}

// An ended job stays ended: a cancel that comes later only tidies up, and a transfer asked for
// after the end sends nothing.
TEST(UpdateJob, AnEndIsKeptWhenTheUpdateIsTidiedUpLater)
{
    JobRig rig;
    UpdateJob job(rig.world.platform, rig.channel, rig.handoff, rig.Files(), rig.observer);
    ASSERT_EQ(rig.Run(job).end, UpdateEnd::Updated);
    const size_t frames = rig.loader.frames.size();
    job.Cancel(UpdateEnd::ResetTimedOut);
    job.Transfer();
    EXPECT_EQ(job.Outcome()->end, UpdateEnd::Updated);
    EXPECT_EQ(rig.loader.frames.size(), frames);
    EXPECT_EQ(job.Tick(), UpdateJob::State::Ended);
}

TEST(UpdateJob, AnUpdateThatCannotRememberItsPortStillSucceedsAndSaysWhy)
{
    JobRig rig;
    rig.world.settings.writeFailure =
        SystemError{13, "Permission denied (/home/t/.config/Tolvenmark Systems/pellacore-update.conf)",
                    "Check that you may write /home/t/.config/Tolvenmark Systems."};
    UpdateJob job(rig.world.platform, rig.channel, rig.handoff, rig.Files(), rig.observer);
    const UpdateOutcome outcome = rig.Run(job);

    EXPECT_EQ(outcome.end, UpdateEnd::Updated);
    EXPECT_EQ(outcome.message.icon, MessageIcon::Information);
    EXPECT_EQ(outcome.message.details,
              "COM3 could not be remembered for the next update.\n\n"
              "Permission denied (/home/t/.config/Tolvenmark Systems/pellacore-update.conf)\n\n"
              "Check that you may write /home/t/.config/Tolvenmark Systems.");
    EXPECT_EQ(rig.observer.lines[StatusLine::Result], kDevice + " firmware successfully updated");
}

// Two updates side by side (two devices, or the window beside the terminal program) share the
// private directory: each sends the image it built, even when the other was begun in between.
TEST(UpdateJob, TwoUpdatesSideBySideEachSendTheirOwnImage)
{
    JobRig rig;
    FakeSerialDevice& secondDevice = rig.world.serial.Attach(7);
    ScriptedBootLoader secondLoader(secondDevice);
    rig.world.ports.Install({"COM7"});
    rig.programDir.Write("other.bin", std::string(2 * 512, 'o'));
    CRS232 secondChannel(rig.world.serial);
    PortHandoff secondHandoff(rig.world.windows, rig.world.clock);
    RecordingObserver secondObserver;
    UpdateFiles secondFiles = rig.Files();
    secondFiles.firmwareFile = "other.bin";

    // The second is begun, and run to its end, while the first waits for its reset.
    UpdateJob first(rig.world.platform, rig.channel, rig.handoff, rig.Files(), rig.observer);
    UpdateJob second(rig.world.platform, secondChannel, secondHandoff, secondFiles, secondObserver);
    ScriptedWake secondWake(rig.world.clock);
    rig.At(1, [&] {
        RunToOutcome(second, UpdateTarget::Port(7), rig.world.clock, secondWake, kTenTicksMs);
        EXPECT_NE(first.ImagePath(), second.ImagePath());
    });
    rig.Run(first);

    EXPECT_EQ(first.Outcome()->end, UpdateEnd::Updated);
    EXPECT_EQ(second.Outcome()->end, UpdateEnd::Updated);
    ASSERT_EQ(rig.loader.frames.size(), 3u);
    EXPECT_EQ(rig.loader.frames[0][4], 'f');
    ASSERT_EQ(secondLoader.frames.size(), 2u);
    EXPECT_EQ(secondLoader.frames[0][4], 'o');
    EXPECT_TRUE(rig.NothingLeftInTempDir());
}

// The transfer sends the file the build made and nothing else: an image whose name now leads to
// another file, or to a file that got a second name, is refused before any page goes out.
TEST(UpdateJob, AnImageReplacedOrLinkedAfterItWasBuiltIsNotSent)
{
    if (!kOthersCanChangeAnOpenFile) GTEST_SKIP() << kOpenFilesAreLocked;
    const std::pair<const char*, std::function<void(const std::string&, TempDir&)>> cases[] = {
        {"replaced by another file",
         [](const std::string& image, TempDir&) {
             std::filesystem::remove(image);
             std::ofstream(image, std::ios::binary) << std::string(3 * 512, 'X');
         }},
        {"given a second name",
         [](const std::string& image, TempDir& elsewhere) {
             std::filesystem::create_hard_link(image, elsewhere.File("watched.bin"));
         }},
    };
    for (const auto& [what, tamper] : cases) {
        SCOPED_TRACE(what);
        JobRig rig;
        TempDir elsewhere;
        UpdateJob job(rig.world.platform, rig.channel, rig.handoff, rig.Files(), rig.observer);
        const auto& tamperWithImage = tamper;   // clang 14 cannot capture a structured binding
        rig.At(1, [&] { tamperWithImage(job.ImagePath(), elsewhere); });
        rig.Run(job);

        const UpdateOutcome& outcome = *job.Outcome();
        EXPECT_EQ(outcome.end, UpdateEnd::ImageFailed);
        EXPECT_EQ(outcome.message.text, "Unable to open the temporary firmware file.               ");
        EXPECT_EQ(outcome.error.reason.rfind("The temporary firmware file was replaced after it was built", 0), 0u)
            << outcome.error.reason;
        EXPECT_NE(outcome.message.details, "");
        EXPECT_TRUE(rig.loader.frames.empty());
        EXPECT_FALSE(rig.channel.IsOpen());
    }
}

}  // namespace

namespace {

// A device opened by its path: updated whether or not it is an offered port, its port stored only
// when it is one (and the host remembers ports: a run of several does not), and a path that cannot be opened ends the update before
// anything is sent, naming the path.
TEST(UpdateJob, ADeviceOpenedByItsPathIsRememberedOnlyAsAnOfferedPort)
{
    const std::string kPath = "/dev/serial/by-id/usb-FTDI_FT232R-if00";
    const struct {
        const char* name;
        bool attached;
        int port;            // the offered port the path is, -1 for none
        bool remember;
        UpdateEnd end;
        std::vector<std::string> stored;
    } cases[] = {
        {"an offered port", true, 7, true, UpdateEnd::Updated, {"Settings/ComPort=7"}},
        {"no offered port", true, -1, true, UpdateEnd::Updated, {}},
        {"an offered port in a run of several", true, 7, false, UpdateEnd::Updated, {}},
        {"a path that cannot be opened", false, -1, true, UpdateEnd::PortUnopenable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig;
        FakeSerialDevice* device = c.attached ? &rig.world.serial.AttachPath(kPath) : nullptr;
        std::optional<ScriptedBootLoader> loader;
        if (device) loader.emplace(*device);
        UpdateJob job(rig.world.platform, rig.channel, rig.handoff, rig.Files(), rig.observer);
        rig.observer.remember = c.remember;
        rig.Run(job, UpdateTarget::Device(kPath, c.port));
        EXPECT_EQ(rig.Armed(), c.attached);

        const UpdateOutcome& outcome = *job.Outcome();
        EXPECT_EQ(outcome.end, c.end) << UpdateEndName(outcome.end);
        EXPECT_EQ(outcome.devicePath, kPath);
        EXPECT_EQ(rig.world.settings.writes, c.stored);
        EXPECT_EQ(rig.world.serial.pathOpens, std::vector<std::string>{kPath});
        EXPECT_TRUE(rig.world.serial.opens.empty()) << "no port is opened by its number";
        EXPECT_TRUE(rig.NothingLeftInTempDir());
        if (device) {
            EXPECT_EQ(outcome.port, c.port);
            EXPECT_EQ(loader->frames.size(), 3u);
            EXPECT_FALSE(device->isOpen);
        } else {
            EXPECT_EQ(outcome.message.text, "Unable to open serial port " + kPath + "     ");
            EXPECT_NE(outcome.message.details.find("(" + kPath + ")"), std::string::npos) << outcome.message.details;
        }
    }
}

}  // namespace
