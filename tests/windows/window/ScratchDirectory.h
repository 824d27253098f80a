#pragma once
// A directory of the test's own under the user's temporary directory, removed with everything in it
// when the object goes; and the files of a firmware release to put in it.
#include "platform/windows/WindowsText.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace window_test {

class ScratchDirectory {
public:
    // The directory <temp>\<prefix><process id>-<n>\<leaf>, with leaf made as well when given.
    explicit ScratchDirectory(const std::string& prefix, const std::wstring& leaf = L"")
    {
        static int count = 0;
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root = std::filesystem::path(temp) /
               (WideFromUtf8(prefix) + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count));
        std::filesystem::remove_all(root);
        path = leaf.empty() ? root : root / leaf;
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // The directory as the program's texts carry it: UTF-8, ending in a backslash.
    std::string Text() const { return Utf8FromWide(path.wstring()) + "\\"; }

private:
    std::filesystem::path root;
    std::filesystem::path path;
};

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Firmware of 3 pages and 100 bytes, every byte value present.
inline std::string TestFirmware()
{
    std::string firmware;
    for (uint32_t i = 0; i < 3 * 512 + 100; ++i) firmware.push_back(static_cast<char>((i * 31 + i / 512) & 0xFF));
    return firmware;
}

constexpr const char* kFirmwareFileName = "PellacoreAT.bin";
constexpr const char* kFirmwareVersion = "2.0.0.52";

// The description "Pellacore_AT.txt" and the firmware it names, in directory.
inline void WriteRelease(const std::filesystem::path& directory)
{
    WriteFile(directory / "Pellacore_AT.txt", std::string(kFirmwareVersion) + "\r\n" + kFirmwareFileName + "\r\n");
    WriteFile(directory / kFirmwareFileName, TestFirmware());
}

}  // namespace window_test
