#pragma once
#include <string>

// An entry COM<n>=<device path> in section [Ports] of <configDir>serialcomm.conf, where the updater
// looks up its ports. Made (or replaced) on construction and removed on destruction, unless another
// program has meanwhile pointed COM<n> elsewhere.
class PortAttachment {
public:
    // Throws std::runtime_error naming the file when it cannot be written.
    PortAttachment(std::string configDir, int port, std::string devicePath);
    ~PortAttachment();
    PortAttachment(const PortAttachment&) = delete;
    PortAttachment& operator=(const PortAttachment&) = delete;

    const std::string& FilePath() const { return filePath; }

private:
    std::string filePath;
    std::string key;
    std::string devicePath;
};
