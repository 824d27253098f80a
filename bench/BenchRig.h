#pragma once
#include "sim/SimProcess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// The values of some environment variables (or their absence) when made, put back when destroyed.
class SavedEnvironment {
public:
    explicit SavedEnvironment(const std::vector<std::string>& names);
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// What one benchmark run stands on, all of it in a scratch directory removed with the rig:
// - this process's XDG_CONFIG_HOME and TMPDIR pointed into the scratch directory and DISPLAY unset
//   for the rig's life (put back as they were when it goes, so a next rig starts from them), so the
//   updater, here or in a child that inherits them, never touches the user's own settings, port list
//   or temporary files and opens no window;
// - the description "Pellacore_AT.txt" and the firmware file it names, pages pages long with a
//   short last page, so that the received image also shows the 0xFF padding;
// - devices simulated devices: pellacore-bootsim from beside this program for each, without line
//   pacing, answering the first reset poll, attached as COM<kPort + d> (d = 0, 1, ...) in the
//   scratch port list and writing the image it receives to a file of its own.
// The constructor blocks until every simulator has announced its pty (SimProcess::kStartLimitMs
// at most each; they start one after another, so their port list entries never race) and throws
// std::runtime_error when something cannot be written or started.
class BenchRig {
public:
    static constexpr int kPort = 1;

    explicit BenchRig(int pages, int devices = 1);

    const std::vector<uint8_t>& Firmware() const { return firmware; }
    // The directory of the description and the firmware, ending in "/".
    const std::string& ProgramDirectory() const { return programDir; }
    std::string DescriptionPath() const;
    int DeviceCount() const { return static_cast<int>(sims.size()); }
    // The port number of device d: kPort + d.
    static int PortOf(int device) { return kPort + device; }
    // The pseudo-terminal the simulator of device d serves.
    const std::string& DevicePath(int device = 0) const { return sims.at(static_cast<size_t>(device))->SlavePath(); }

    // Blocks until each simulator has ended (it ends after one image), at most
    // SimProcess::kStartLimitMs each. The number of devices whose simulator ended with status 0
    // and received exactly the firmware padded with 0xFF to whole pages; a time-out, a failure or
    // any other image does not count.
    int ImagesReceived();
    // ImagesReceived() == DeviceCount().
    bool ImageReceived() { return ImagesReceived() == DeviceCount(); }

private:
    std::string ReceivedPath(int device) const;

    SavedEnvironment environment{{"XDG_CONFIG_HOME", "TMPDIR", "DISPLAY"}};
    ScratchDirectory scratch;
    std::string programDir;
    std::vector<uint8_t> firmware;
    std::vector<std::unique_ptr<SimProcess>> sims;   // stopped before the scratch directory goes
};
