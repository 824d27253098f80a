#pragma once
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// A pseudo-terminal: the slave plays the serial device the program opens by its path, the master
// plays the far end of the line. Both descriptors close with the object; CloseMaster hangs the
// line up early.
class PtyPair {
public:
    PtyPair()
    {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        slavePath = name;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~PtyPair()
    {
        CloseMaster();
        if (slave >= 0) close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath; }
    // The test's own descriptor of the slave: the terminal's settings read back through it.
    int SlaveFd() const { return slave; }
    // The far end's descriptor, as the program that plays the device holds it; -1 after CloseMaster.
    int MasterFd() const { return master; }

    void CloseMaster()
    {
        if (master >= 0) close(master);
        master = -1;
    }

    void WriteMaster(const std::vector<uint8_t>& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("write to pty master failed");
            done += static_cast<size_t>(n);
        }
    }

    // Reads from the far end until count bytes arrived or timeoutMs passed; returns what came.
    std::vector<uint8_t> ReadMaster(size_t count, int timeoutMs = 5000) const
    {
        std::vector<uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            uint8_t buffer[512];
            const size_t want = std::min(sizeof buffer, count - got.size());
            const ssize_t n = read(master, buffer, want);
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int master = -1;
    int slave = -1;
    std::string slavePath;
};
