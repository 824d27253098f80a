#pragma once
#include "sim/SimProcess.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A directory made under the system's temporary directory, removed with everything in it when
// destroyed. Throws std::runtime_error when it cannot be made.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// What one benchmark run stands on, all of it in a scratch directory removed with the rig:
// - this process's XDG_CONFIG_HOME and TMPDIR pointed into the scratch directory and DISPLAY unset
//   (and left so), so the updater, here or in a child that inherits them, never touches the user's
//   own settings, port list or temporary files and opens no window;
// - the description "Pellacore_AT.txt" and the firmware file it names, pages pages long with a
//   short last page, so that the received image also shows the 0xFF padding;
// - pellacore-bootsim from beside this program, without line pacing, answering the first reset
//   poll, attached as COM<kPort> in the scratch port list and writing the image it receives to a file.
// The constructor blocks until the simulator has announced its pty (SimProcess::kStartLimitMs at
// most) and throws std::runtime_error when something cannot be written or started.
class BenchRig {
public:
    static constexpr int kPort = 1;

    explicit BenchRig(int pages);

    const std::vector<uint8_t>& Firmware() const { return firmware; }
    // The directory of the description and the firmware, ending in "/".
    const std::string& ProgramDirectory() const { return programDir; }
    std::string DescriptionPath() const;
    // The pseudo-terminal the simulator serves.
    const std::string& DevicePath() const { return sim->SlavePath(); }

    // Blocks until the simulator has ended (it ends after one image), at most
    // SimProcess::kStartLimitMs. True when it ended with status 0 and received exactly the firmware
    // padded with 0xFF to whole pages; false after a time-out, a failure or any other image.
    bool ImageReceived();

private:
    ScratchDirectory scratch;
    std::string programDir;
    std::string receivedPath;
    std::vector<uint8_t> firmware;
    std::optional<SimProcess> sim;   // stopped before the scratch directory goes
};
