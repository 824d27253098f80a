#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        // A name nobody holds, made by this constructor (create_directory is false for one that exists).
        std::random_device seed;
        std::mt19937_64 random(seed());
        do path = std::filesystem::temp_directory_path() / ("pellacore-test-" + std::to_string(random()));
        while (!std::filesystem::create_directory(path));
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory with a trailing separator, as the window's directory fields hold it.
    std::string Dir() const { return (path / "").string(); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }

    std::filesystem::path path;
};

// How many entries a directory holds (0 when it does not exist): the page image's name is its
// update's own, so "no image left" is "nothing left".
inline size_t EntriesIn(const std::filesystem::path& directory)
{
    std::error_code ignored;
    size_t count = 0;
    for (std::filesystem::directory_iterator it(directory, ignored), end; !ignored && it != end; it.increment(ignored))
        ++count;
    return count;
}
