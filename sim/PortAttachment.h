#pragma once
#include <string>

// An entry COM<n>=<device path> in section [Ports] of <configDir>serialcomm.conf, where the updater
// looks up its ports. Made on construction (an older COM<n> entry, its key compared ignoring case,
// is replaced) and removed on destruction unless another program has meanwhile pointed COM<n>
// elsewhere. Every other line of the file is kept as it was; the file is replaced by a rename.
class PortAttachment {
public:
    // Throws std::runtime_error saying why when the file cannot be written.
    PortAttachment(const std::string& configDir, int port, std::string devicePath);
    ~PortAttachment();
    PortAttachment(const PortAttachment&) = delete;
    PortAttachment& operator=(const PortAttachment&) = delete;

    const std::string& FilePath() const { return filePath; }

private:
    std::string filePath;
    std::string key;
    std::string devicePath;
};
