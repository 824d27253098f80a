#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

// What a run of the terminal program leaves in files: their bytes, and the port it remembered.

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "ComPort" of the settings file (INI), or nothing when it holds none.
inline std::optional<int> StoredPort(const std::filesystem::path& settingsFile)
{
    std::istringstream lines(ReadFile(settingsFile));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("ComPort=", 0) == 0) return std::stoi(line.substr(8));
    return std::nullopt;
}
