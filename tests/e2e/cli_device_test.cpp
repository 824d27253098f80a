// pellacore-update-cli --device against pellacore-bootsim on a pseudo-terminal: the device updated by
// its path whether or not the port list offers it, its port remembered only when it does, and a
// path that does not exist refused before anything is sent.
#include "sim/SimProcess.h"
#include "tests/support/CliProcess.h"
#include "tests/e2e/ReadBack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRunLimitMs = 20000;
constexpr const char* kFirmwareName = "PellacoreAT.bin";
// 1324 bytes make 3 pages of 512, the third holding 300 bytes and 212 bytes of 0xFF padding.
constexpr size_t kFirmwareBytes = 2 * 512 + 300;   // 3 pages, the last padded with 0xFF

// Simulator runs the device at the simulator's pseudo-terminal; Missing names a file in the
// temporary directory that is never created.
enum class Path { Simulator, Missing };

struct DeviceCase {
    const char* name;
    std::vector<std::string> attach;   // simulator arguments that list its line in the port list
    Path path;
    int exitCode;
    std::vector<std::string> outPieces;
    std::vector<std::string> errPieces;
    // The port the settings file should hold after the run, or nullopt when it holds no ComPort
    // line.
    std::optional<int> storedAfter;
};

TEST(CliDevice, UpdatesTheDeviceAtAPathAndRemembersOnlyAnOfferedPort)
{
    const std::string bin = PELLACORE_BIN_DIR;
    std::string firmware(kFirmwareBytes, '\0');
    // Adding i / 512 makes each page's bytes differ, so a page dropped, repeated or reordered
    // changes the received image.
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>((i * 7 + i / 512) & 0xFF);
    const std::string success = "The Pellacore AT Keyboard Wedge firmware has been successfully updated.     \n";

    const DeviceCase cases[] = {
        {"a line the port list does not offer", {}, Path::Simulator, 0,
         {"Boot loader version  =  PLZK-AT-1.10\n", success}, {"Sending firmware page  3  of  3\n"}, std::nullopt},
        {"the line offered as COM7", {"--attach", "COM7"}, Path::Simulator, 0, {"  (COM7)\n", success}, {}, 7},
        {"a path that does not exist", {}, Path::Missing, 4, {},
         {"Unable to open serial port @     \n", "No such file or directory (@)",
          "\n\nThe device was unplugged or its path changed. Check the cable",
          "@ cannot be used as a serial device (offered ports: "},
         std::nullopt},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto configDir = dir.path / "config" / "Tolvenmark Systems";
        std::filesystem::create_directories(configDir);
        std::filesystem::create_directories(dir.path / "tmp");
        dir.Write("release.txt", std::string("2.0.0.52\n") + kFirmwareName + "\n");
        dir.Write(kFirmwareName, firmware);
        const auto received = dir.path / "received.bin";
        const auto settingsFile = configDir / "pellacore-update.conf";

        std::vector<std::string> simArgs{"--polls", "1", "--no-pacing", "--out", received.string(),
                                         "--log", dir.File("bootsim.log")};
        // Only a case with attach arguments gets --attach and --config-dir, so only then does the
        // port list in configDir offer the simulator's line.
        if (!c.attach.empty()) {
            simArgs.insert(simArgs.end(), c.attach.begin(), c.attach.end());
            simArgs.insert(simArgs.end(), {"--config-dir", configDir.string() + "/"});
        }
        SimProcess sim(bin + "/pellacore-bootsim", simArgs);
        // With Missing the simulator still runs, but the program is never pointed at its line.
        const std::string path = c.path == Path::Simulator ? sim.SlavePath() : dir.File("ttyUSB-gone");

        const ProgramRun run = RunProgram(
            {bin + "/pellacore-update-cli", "--device", path, "--description", dir.File("release.txt")},
            {{"XDG_CONFIG_HOME", (dir.path / "config").string()}, {"TMPDIR", dir.File("tmp")}}, {"DISPLAY"},
            kRunLimitMs);
        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << "stdout:\n" << run.out << "stderr:\n" << run.err;
        // Every case prints the serial port line, even when the open fails.
        EXPECT_NE(run.out.find("Serial port  =  " + path), std::string::npos) << run.out;
        auto named = [&path](std::string piece) {
            // The search resumes after the inserted path, so an '@' inside the path is not
            // replaced again; "port @" becomes "port " followed by the path.
            for (size_t at = piece.find('@'); at != std::string::npos; at = piece.find('@', at + path.size()))
                piece.replace(at, 1, path);
            return piece;
        };
        for (const auto& piece : c.outPieces)
            EXPECT_NE(run.out.find(named(piece)), std::string::npos) << named(piece) << "\nstdout:\n" << run.out;
        for (const auto& piece : c.errPieces)
            EXPECT_NE(run.err.find(named(piece)), std::string::npos) << named(piece) << "\nstderr:\n" << run.err;
        // Only the case whose line is offered as COM7 should leave ComPort=7; a device given only
        // by its path leaves none.
        EXPECT_EQ(StoredPort(settingsFile), c.storedAfter);

        // After a failed run the simulator was sent nothing and is stopped here; after a
        // successful one it is expected to exit by itself.
        if (c.exitCode != 0) sim.Signal(SIGTERM);
        ASSERT_TRUE(sim.WaitExit(SimProcess::kStartLimitMs).has_value());
        if (c.exitCode == 0) {
            std::string padded = firmware;
            // (1324 + 511) / 512 * 512 = 1536, the size of the padded image the device should
            // hold.
            padded.resize((padded.size() + 511) / 512 * 512, '\xFF');
            EXPECT_EQ(ReadFile(received), padded);
        } else {
            // A refused path must leave the simulator with no image file at all.
            EXPECT_FALSE(std::filesystem::exists(received));
        }
    }
}

}  // namespace
