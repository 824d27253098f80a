/*
 * Sets up the ground for one benchmark run: a scratch directory holding a firmware file and its
 * description, this process's environment pointed into it, and one simulator process per device.
 * The environment variables are saved before the scratch directory is made and put back after it
 * goes, because the rig's members are built and destroyed in declaration order. ImagesReceived
 * then waits for each simulator and compares the file it wrote with the firmware padded to whole
 * pages.
 */
#include "bench/BenchRig.h"

#include "app/CKRTX_UpdateApp.h"
#include "firmware/PageImage.h"
#include "platform/linux/LinuxDirectories.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Name of the description file, written into the program directory and reached through
// DescriptionPath().
constexpr const char* kDescriptionName = "Pellacore_AT.txt";
constexpr const char* kFirmwareName = "bench.bin";
constexpr const char* kFirmwareVersion = "BENCH-1.00";
// Bytes missing from the last page of the firmware, which the page image fills with 0xFF.
constexpr size_t kLastPageShortBytes = 200;
// Fill for the missing tail of the last page; ImagesReceived expects it in each received image.
constexpr uint8_t kPadByte = 0xFF;

// Bytes that look like code: no runs the transfer could treat specially.
std::vector<uint8_t> MakeFirmware(size_t bytes)
{
    // A 32-bit xorshift generator with a fixed seed, so every run gets the same bytes and any
    // length is filled without repeats of a single value.
    std::vector<uint8_t> firmware(bytes);
    uint32_t state = 0x2545F491u;
    for (auto& byte : firmware) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return firmware;
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    // Truncates, so a file left by an earlier write is replaced whole.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A file that could not be opened leaves the stream failed too, so this one check covers both
    // opening and writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

SavedEnvironment::SavedEnvironment(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const char* value = std::getenv(name.c_str());
        // An unset variable is kept as nullopt, so the destructor can tell it apart from one set
        // to an empty value.
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
}

SavedEnvironment::~SavedEnvironment()
{
    for (const auto& [name, value] : saved) {
        // Overwrites whatever the rig set while it lived.
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

ScratchDirectory::ScratchDirectory()
{
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern lives in a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "pellacore-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
    path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path, ignored);
}

BenchRig::BenchRig(int pages, int devices) : programDir(scratch / "program" + "/")
{
    std::filesystem::create_directories(programDir);
    // Set in this process so the updater here and every child started later inherit them.
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("TMPDIR", (scratch / "").c_str(), 1);
    unsetenv("DISPLAY");

    const size_t pageCount = static_cast<size_t>(pages);
    // With P bytes a page, 3 pages give 3P - 200 bytes; a total of 200 bytes or fewer is not
    // shortened, and 0 pages give an empty firmware.
    const size_t shortBy = pageCount * kPageImagePageBytes > kLastPageShortBytes ? kLastPageShortBytes : 0;
    firmware = MakeFirmware(pageCount * kPageImagePageBytes - shortBy);
    WriteFile(programDir + kFirmwareName, firmware.data(), firmware.size());
    const std::string description = std::string(kFirmwareVersion) + "\n" + kFirmwareName + "\n";
    WriteFile(DescriptionPath(), description.data(), description.size());

    for (int d = 0; d < devices; ++d) {
        // One device logs to bootsim.log; several log to bootsim-1.log, bootsim-2.log and so on.
        const std::string suffix = devices == 1 ? "" : "-" + std::to_string(d + 1);
        sims.push_back(std::make_unique<SimProcess>(
            SimProcess::OwnDirectory() + "pellacore-bootsim",
            std::vector<std::string>{"--no-pacing", "--polls", "1", "--attach", "COM" + std::to_string(PortOf(d)),
                                     "--config-dir", CompanyConfigDirectory(kCompanyName), "--out", ReceivedPath(d),
                                     "--log", scratch / ("bootsim" + suffix + ".log")}));
    }
}

std::string BenchRig::ReceivedPath(int device) const
{
    // Device 0 writes received-1.bin, so file numbers start at 1 like the log suffixes.
    return scratch / ("received-" + std::to_string(device + 1) + ".bin");
}

std::string BenchRig::DescriptionPath() const
{
    return programDir + kDescriptionName;
}

int BenchRig::ImagesReceived()
{
    std::vector<uint8_t> padded = firmware;
    const size_t pageBytes = kPageImagePageBytes;
    // Rounds the size up to a multiple of the page size: 3P - 200 bytes become 3P, the last 200
    // being 0xFF.
    padded.resize((padded.size() + pageBytes - 1) / pageBytes * pageBytes, kPadByte);
    int received = 0;
    for (int d = 0; d < DeviceCount(); ++d) {
        // A simulator that has not exited within the limit yields no status, read here as -1 and
        // so not counted.
        if (sims[static_cast<size_t>(d)]->WaitExit(SimProcess::kStartLimitMs).value_or(-1) != 0) continue;
        std::ifstream in(ReceivedPath(d), std::ios::binary);
        // A file that cannot be opened reads as an empty image, which fails the comparison unless
        // the firmware itself is empty.
        const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (image == padded) ++received;
    }
    return received;
}
